// Faults of the file system, injected through the file seam: the downloader
// and the file helpers must fail plainly and never leave a broken file behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include "base/text.h"
#include "core/download.h"
#include "core/fs.h"
#include "fakes/fake_services.h"
#include "platform/file.h"
#include "support/net_helpers.h"
#include "support/pauses.h"
#include "support/test_host.h"
#include "support/scoped_fault_hook.h"

namespace jev {
namespace {

using platform::FileOp;

const std::string kJarPath = "/v1/objects/0123/client.jar";
const std::string kJarURL = "https://piston-data.mojang.com" + kJarPath;

void serveJarEverywhere(test::FakeServices& fakes, const std::string& bytes) {
  for (int i = 0; i < 3; i++) fakes.serve(test::mirrorHost(i), kJarPath, bytes);
  fakes.serve("piston-data.mojang.com", kJarPath, bytes);
}

TEST(FileSeamTest, FullDiskFailsTheDownloadAndLeavesNothingInPlace) {
  // Single stream and ranged transfers write differently: both must fail cleanly.
  for (size_t size : {size_t{300000}, size_t{3 * 1048576}}) {
    test::FakeServices fakes;
    test::TempDir dir;
    std::string bytes = test::randomBytes(size, static_cast<uint32_t>(size));
    serveJarEverywhere(fakes, bytes);
    test::ScopedFaultHook full(
        [](FileOp op, const std::string& path) { return op == FileOp::Write && endsWith(path, ".tmp") ? ENOSPC : 0; });
    test::Pauses pauses;
    Downloader d = NewDownloader();
    d.Pause = pauses.func();
    std::atomic<int64_t> lastDone{0};
    d.OnProgress = [&](int64_t done, int64_t, const std::string&) { lastDone = done; };
    std::string dest = dir / "versions/x/x.jar";

    Status s = d.Download(kJarURL, dest, test::sha1Hex(bytes));
    ASSERT_FALSE(s.ok()) << size;
    EXPECT_NE(s.error().message().find("No space left on device"), std::string::npos) << s.error().message();
    EXPECT_TRUE(startsWith(s.error().message(), "下载失败 " + kJarURL + ": ")) << s.error().message();
    EXPECT_FALSE(std::filesystem::exists(dest)) << size;
    EXPECT_FALSE(std::filesystem::exists(dest + ".tmp")) << "a failed write leaves no temporary file";
    EXPECT_LT(lastDone.load(), static_cast<int64_t>(size)) << "nothing was reported as complete";
  }
}

TEST(FileSeamTest, InterruptedCallsAreRepeatedAndTheFileIsWhole) {
  test::FakeServices fakes;
  test::TempDir dir;
  std::string bytes = test::randomBytes(2 * 1048576 + 17, 7);
  serveJarEverywhere(fakes, bytes);
  std::atomic<int> interrupts{0};
  // Every third write and read is interrupted once before it goes through.
  test::ScopedFaultHook eintr([&](FileOp op, const std::string&) {
    if (op != FileOp::Write && op != FileOp::Read) return 0;
    return interrupts.fetch_add(1) % 3 == 0 ? EINTR : 0;
  });
  Downloader d = NewDownloader();
  std::string dest = dir / "x.jar";
  ASSERT_TRUE(d.Download(kJarURL, dest, test::sha1Hex(bytes)).ok());
  EXPECT_GT(interrupts.load(), 3);
  EXPECT_EQ(test::slurp(dest), bytes);
}

TEST(FileSeamTest, RangesReachTheDiskInLargeWrites) {
  // TLS hands a body over 16 KiB at a time; every write takes the file's
  // lock, which the ranges of one file would otherwise queue for.
  test::FakeServices fakes;
  test::TempDir dir;
  std::string bytes = test::randomBytes(3 * 1048576, 11);  // 4 ranges of 768 KiB
  serveJarEverywhere(fakes, bytes);
  std::atomic<int> writes{0};
  test::ScopedFaultHook count([&](FileOp op, const std::string& path) {
    if (op == FileOp::Write && endsWith(path, ".tmp")) writes++;
    return 0;
  });
  Downloader d = NewDownloader();
  std::string dest = dir / "x.jar";
  ASSERT_TRUE(d.Download(kJarURL, dest, test::sha1Hex(bytes)).ok());
  EXPECT_EQ(test::slurp(dest), bytes);
  EXPECT_LE(writes.load(), 4 * 12) << "64 KiB pieces";
}

TEST(FileSeamTest, AtomicWriteKeepsTheOldFileWhenTheDiskIsFull) {
  test::TempDir dir;
  std::string path = dir / "jev-launcher.json";
  test::spit(path, "old");
  for (FileOp failing : {FileOp::Write, FileOp::Sync, FileOp::Rename}) {
    test::ScopedFaultHook hook([failing](FileOp op, const std::string&) { return op == failing ? ENOSPC : 0; });
    Status s = writeFileAtomic(path, "new contents");
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().message().find("No space left on device"), std::string::npos) << s.error().message();
  }
  EXPECT_EQ(test::slurp(path), "old");
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace jev
