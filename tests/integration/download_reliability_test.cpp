// What a failed or contested download leaves and says: the telling reason of
// its candidates, the count of missing files, and one correct file when two
// launcher processes fetch the same one at once.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/text.h"
#include "core/download.h"
#include "fakes/fake_services.h"
#include "platform/file.h"
#include "platform/process.h"
#include "support/net_helpers.h"
#include "support/pauses.h"
#include "support/scoped_env.h"
#include "support/test_host.h"
#include "support/scoped_fault_hook.h"

namespace jev {
namespace {

namespace fs = std::filesystem;
using platform::FileOp;
using test::Fault;
using test::mirrorHost;

const std::string kLibPath = "/com/x/y/1/y-1.jar";
const std::string kLibURL = "https://libraries.minecraft.net" + kLibPath;

void serveLibraryEverywhere(test::FakeServices& fakes, const std::string& bytes) {
  fakes.serve("libraries.minecraft.net", kLibPath, bytes);
  for (int i = 0; i < 3; i++) fakes.serve(mirrorHost(i), "/maven" + kLibPath, bytes);
}

// The last mirror's 404 used to hide what really happened on the way.
TEST(TellingDownloadError, AWrongBodyOutranksTheLastMirrorsNotFound) {
  test::FakeServices fakes;
  test::TempDir dir;
  std::string bytes = test::randomBytes(5000, 3);
  serveLibraryEverywhere(fakes, bytes);
  fakes.fault("libraries.minecraft.net", Fault::NotFound);
  fakes.fault(mirrorHost(0), Fault::WrongBytes);
  fakes.fault(mirrorHost(1), Fault::NotFound);
  fakes.fault(mirrorHost(2), Fault::NotFound);
  test::Pauses pauses;
  Downloader d = NewDownloader();
  d.Pause = pauses.func();
  d.Missing = std::make_shared<MissingFiles>();
  Status s = d.DownloadBatch({BatchTask{kLibURL, {}, dir / "lib/y-1.jar", test::sha1Hex(bytes), "y"}}, 4, nullptr);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "部分文件下载失败: SHA1 校验失败");
  EXPECT_EQ(d.Missing->count(), 1);
  EXPECT_FALSE(fs::exists(dir / "lib/y-1.jar"));
}

TEST(TellingDownloadError, AFullDiskOutranksEveryRemoteAnswer) {
  test::FakeServices fakes;
  test::TempDir dir;
  std::string bytes = test::randomBytes(5000, 4);
  fakes.serve("libraries.minecraft.net", kLibPath, bytes);  // the mirrors answer 404
  test::ScopedFaultHook full(
      [](FileOp op, const std::string& path) { return op == FileOp::Write && endsWith(path, ".tmp") ? ENOSPC : 0; });
  test::Pauses pauses;
  Downloader d = NewDownloader();
  d.Pause = pauses.func();
  d.Missing = std::make_shared<MissingFiles>();
  std::vector<BatchTask> tasks;
  for (int i = 0; i < 3; i++)
    tasks.push_back(BatchTask{kLibURL, {}, dir / strfmt("lib/%d.jar", i), test::sha1Hex(bytes), "y"});
  Status s = d.DownloadBatch(tasks, 3, nullptr);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().message().find("No space left on device"), std::string::npos) << s.error().message();
  EXPECT_EQ(d.Missing->count(), 3);
  ASSERT_TRUE(d.Missing->reason());
  EXPECT_NE(d.Missing->reason()->message().find("No space left on device"), std::string::npos);
  for (int i = 0; i < 3; i++) EXPECT_FALSE(fs::exists(dir / strfmt("lib/%d.jar.tmp", i)));
}

TEST(TellingDownloadError, SingleFilesReportTheTellingReasonToo) {
  test::FakeServices fakes;
  test::TempDir dir;
  const std::string path = "/v1/objects/0123/client.jar";
  std::string bytes = test::randomBytes(4000, 5);
  fakes.serve(mirrorHost(0), path, bytes);
  fakes.fault(mirrorHost(0), Fault::WrongBytes);  // the others answer 404
  test::Pauses pauses;
  Downloader d = NewDownloader();
  d.Pause = pauses.func();
  const std::string url = "https://piston-data.mojang.com" + path;
  Status s = d.Download(url, dir / "c.jar", test::sha1Hex(bytes));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "下载失败 " + url + ": SHA1 校验失败");
}

// Run by the test below in a second process: one download, its outcome as the exit code.
TEST(DownloadRaceHelper, Run) {
  const char* url = std::getenv("JEV_RACE_URL");
  if (!url) GTEST_SKIP() << "only run as the second launcher process";
  Status s = NewDownloader().Download(url, std::getenv("JEV_RACE_DEST"), std::getenv("JEV_RACE_SHA1"));
  ASSERT_TRUE(s.ok()) << s.error().message();
}

TEST(DownloadRace, TwoProcessesOnOneJarLeaveTheRightFile) {
  test::FakeServices fakes;
  const std::string path = "/v1/objects/4567/client.jar";
  const std::string url = "https://piston-data.mojang.com" + path;
  std::string bytes = test::randomBytes(24 * 1048576 + 3, 9);
  fakes.serve("piston-data.mojang.com", path, bytes);
  for (int i = 0; i < 3; i++) fakes.serve(mirrorHost(i), path, bytes);
  const std::string sha1 = test::sha1Hex(bytes);

  for (int trial = 0; trial < 3; trial++) {
    test::TempDir dir;
    const std::string dest = dir / "versions/x/x.jar";
    test::ScopedEnv u("JEV_RACE_URL", url), d("JEV_RACE_DEST", dest), h("JEV_RACE_SHA1", sha1);
    Result<platform::ProcessOutput> other = Error("not run");
    std::thread second(
        [&] { other = platform::runAndCapture("/proc/self/exe", {"--gtest_filter=DownloadRaceHelper.Run"}); });
    Status mine = NewDownloader().Download(url, dest, sha1);
    second.join();
    ASSERT_TRUE(mine.ok()) << mine.error().message();
    ASSERT_TRUE(other.ok()) << other.error().message();
    EXPECT_EQ(other->exitCode, 0) << other->output;
    EXPECT_EQ(test::sha1Hex(test::slurp(dest)), sha1) << "trial " << trial;
    EXPECT_FALSE(fs::exists(dest + ".tmp"));
  }
}

}  // namespace
}  // namespace jev
