// A warm start reads only the files that changed since they were verified.
#include "core/verified_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/download.h"
#include "core/fs.h"
#include "fakes/fake_services.h"
#include "platform/file.h"
#include "support/net_helpers.h"
#include "support/test_host.h"

namespace jev {
namespace {

using platform::FileOp;
namespace fs = std::filesystem;

// Every file of both tests is served from this one host, and each task's URL is built from it.
const std::string kHost = "libraries.minecraft.net";

// The destinations the downloader reads, while the object lives.
class ReadsSeen {
 public:
  explicit ReadsSeen(std::set<std::string> watched) : watched_(std::move(watched)) {
    // The hook is called for file operations on any path; only reads of a watched path are kept,
    // and it returns 0 for every call whatever it sees.
    platform::setFileFaultHook([this](FileOp op, const std::string& path) {
      if (op == FileOp::Read && watched_.count(path)) {
        // DownloadBatch runs several workers, so the hook can be called from many threads at once.
        std::lock_guard lock(mu_);
        seen_.insert(path);
      }
      return 0;
    });
  }
  // The hook captures this, so it is cleared before the object goes away; any later file operation
  // would otherwise write into a destroyed set.
  ~ReadsSeen() { platform::setFileFaultHook({}); }
  // Returns a copy taken under the lock, so callers can compare it while workers still run.
  std::set<std::string> seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  std::set<std::string> watched_;
  std::mutex mu_;
  std::set<std::string> seen_;
};

// A game directory with a small, a medium and a ranged file, served by the fakes.
struct Game {
  test::TempDir dir;
  std::vector<BatchTask> tasks;
  std::vector<std::string> bytes;

  explicit Game(test::FakeServices& fakes) {
    fs::create_directories(dir / "versions");
    fs::create_directories(dir / "libraries");
    // The third size is just over 2 MiB, which the first test expects to be fetched in 3 ranged
    // GETs; the other two come in one GET each.
    const size_t sizes[] = {5000, 300000, 2 * 1048576 + 11};
    const char* places[] = {"libraries/org/a/1/a-1.jar", "assets/objects/0a/0a11", "libraries/org/b/2/b-2.jar"};
    for (size_t i = 0; i < 3; i++) {
      std::string path = std::string("/f") + std::to_string(i);
      // Seeds 70, 71 and 72 give each file different bytes and so a different SHA-1.
      bytes.push_back(test::randomBytes(sizes[i], static_cast<uint32_t>(i + 70)));
      fakes.serve(kHost, path, bytes.back());
      tasks.push_back({"https://" + kHost + path,
                       {},
                       dir / places[i],
                       test::sha1Hex(bytes.back()),
                       places[i],
                       static_cast<int64_t>(sizes[i])});
    }
  }
  std::set<std::string> dests() const {
    std::set<std::string> out;
    for (const auto& t : tasks) out.insert(t.Dest);
    return out;
  }
  std::string record() const { return dir / kVerifiedFilesName; }
};

// Only GETs are counted, so requests of any other method do not change the expected totals.
int gets(const test::FakeServices& fakes) {
  int n = 0;
  for (const auto& r : fakes.requests()) n += r.method == "GET";
  return n;
}

// Changes a byte of the file at `path` in place and moves its modification
// time on by a second (as a later write would).
void changeInPlace(const std::string& path) {
  // The time is taken before the write, and then set from it explicitly, so the new stamp is
  // exactly one second later whenever the write happened.
  auto when = fs::last_write_time(path);
  std::string old = test::slurp(path);
  std::string changed = old;
  // Flips one bit of the middle byte and keeps the size; for the 300000-byte file that is byte
  // 150000.
  changed[changed.size() / 2] ^= 0x40;
  auto f = platform::openFile(path, platform::OpenMode::ReadWrite);
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->writeAllAt(changed.data(), changed.size(), 0).ok());
  fs::last_write_time(path, when + std::chrono::seconds(1));
}

// Puts a different file of the same size and modification time in its place.
void replaceKeepingSizeAndTime(const std::string& path) {
  // Only the file on disk changes: same size, same time, one bit different. The case below still
  // expects it to be read and fetched again.
  auto when = fs::last_write_time(path);
  std::string changed = test::slurp(path);
  changed[0] ^= 0x01;
  test::spit(path + ".new", changed);
  fs::last_write_time(path + ".new", when);
  fs::rename(path + ".new", path);
}

// The record with its machine line naming another machine, checksum made anew.
void fromAnotherMachine(const std::string& record) {
  std::string text = test::slurp(record);
  // The +1 skips the newline, so start is the "m" and the whole machine line up to the next
  // newline is replaced.
  size_t start = text.find("\nmachine ") + 1, end = text.find('\n', start);
  text.replace(start, end - start, "machine 0123456789abcdef0123456789abcdef");
  // Drops the old end line and appends a new SHA-1 of the text before it, so the record passes its
  // check and only the machine differs.
  text.erase(text.rfind("end "));
  text += "end " + test::sha1Hex(text) + "\n";
  test::spit(record, text);
}

TEST(VerifiedFilesTest, AWarmStartReadsOnlyWhatChanged) {
  struct Case {
    const char* name;
    std::function<void(const Game&)> change;
    bool rehash;
    std::vector<size_t> read;     // files read in full
    std::vector<size_t> fetched;  // files fetched again
  };
  // A damaged, short or foreign record makes every file be read in full but fetched again by none,
  // since their contents are still right.
  const Case cases[] = {
      {"untouched", [](const Game&) {}, false, {}, {}},
      {"changed in place", [](const Game& g) { changeInPlace(g.tasks[1].Dest); }, false, {1}, {1}},
      {"ranged file changed in place", [](const Game& g) { changeInPlace(g.tasks[2].Dest); }, false, {2}, {2}},
      {"replaced, same size and time",
       [](const Game& g) { replaceKeepingSizeAndTime(g.tasks[0].Dest); },
       false,
       {0},
       {0}},
      {"removed", [](const Game& g) { fs::remove(g.tasks[0].Dest); }, false, {}, {0}},
      {"record damaged",
       [](const Game& g) {
         std::string text = test::slurp(g.record());
         text[text.size() / 2] ^= 0x01;
         test::spit(g.record(), text);
       },
       false,
       {0, 1, 2},
       {}},
      {"record cut short",
       [](const Game& g) { test::spit(g.record(), test::slurp(g.record()).substr(0, 100)); },
       false,
       {0, 1, 2},
       {}},
      {"record of another machine", [](const Game& g) { fromAnotherMachine(g.record()); }, false, {0, 1, 2}, {}},
      {"full re-hash asked for", [](const Game&) {}, true, {0, 1, 2}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeServices fakes;
    Game game(fakes);
    Downloader d = NewDownloader();
    // The first run fetches everything and writes the record that the changed run relies on.
    ASSERT_TRUE(d.DownloadBatch(game.tasks, 4, nullptr).ok());
    ASSERT_TRUE(fs::exists(game.record()));
    c.change(game);
    // Clears the log so gets() counts only the second run's requests.
    fakes.clearLog();

    std::set<std::string> read;
    {
      // Kept in its own block so this hook is cleared before the one below is installed; the other
      // order would leave the third run unwatched.
      ReadsSeen reads(game.dests());
      Downloader again = NewDownloader();
      again.Rehash = c.rehash;
      ASSERT_TRUE(again.DownloadBatch(game.tasks, 4, nullptr).ok());
      read = reads.seen();
    }

    std::set<std::string> wantRead;
    for (size_t i : c.read) wantRead.insert(game.tasks[i].Dest);
    EXPECT_EQ(read, wantRead);
    int wantGets = 0;
    for (size_t i : c.fetched) wantGets += i == 2 ? 3 : 1;  // the 2 MiB file goes in 3 ranges
    EXPECT_EQ(gets(fakes), wantGets);
    // Whatever the case, every file must end with the served bytes.
    for (size_t i = 0; i < game.tasks.size(); i++) EXPECT_EQ(test::slurp(game.tasks[i].Dest), game.bytes[i]) << i;

    // What was read is recorded again: the next start reads nothing.
    ReadsSeen reads(game.dests());
    Downloader third = NewDownloader();
    ASSERT_TRUE(third.DownloadBatch(game.tasks, 4, nullptr).ok());
    EXPECT_TRUE(reads.seen().empty());
  }
}

TEST(VerifiedFilesTest, TwoWritersOfOneGameDirectoryKeepEachOthersFiles) {
  test::TempDir dir;
  fs::create_directories(dir / "versions");
  fs::create_directories(dir / "libraries");
  const std::string a = dir / "libraries/a.jar", b = dir / "versions/x/x.jar";
  fs::create_directories(dir / "versions/x");
  test::spit(a, "aaa");
  test::spit(b, "bbbb");
  VerifiedFiles first, second;
  first.note(a, *platform::fileStamp(a), test::sha1Hex("aaa"));
  second.note(b, *platform::fileStamp(b), test::sha1Hex("bbbb"));

  ASSERT_TRUE(first.save().ok());
  ASSERT_TRUE(second.save().ok());

  // Both entries are on disk, keyed by their path under dir, so the second save kept the first
  // one's file.
  VerifiedFiles::Entries onDisk = readVerifiedFiles(dir.path());
  ASSERT_EQ(onDisk.size(), 2u);
  EXPECT_EQ(onDisk.at("libraries/a.jar").sha1, test::sha1Hex("aaa"));
  EXPECT_EQ(onDisk.at("versions/x/x.jar").sha1, test::sha1Hex("bbbb"));
  VerifiedFiles later;
  EXPECT_TRUE(later.known(a, test::sha1Hex("aaa")));
  EXPECT_TRUE(later.known(b, test::sha1Hex("bbbb")));
  // A file is known only when both its path and its SHA-1 match.
  EXPECT_FALSE(later.known(b, test::sha1Hex("other"))) << "a file is known only with its own SHA-1";
  // No temporary record is left behind after the two saves.
  EXPECT_FALSE(fs::exists(dir / kVerifiedFilesName + ".tmp"));
}

}  // namespace
}  // namespace jev
