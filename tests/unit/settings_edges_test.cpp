// The settings file at its edges: damaged bytes, trailing garbage, numbers out
// of range, something that is no file, a damaged key, leftovers of killed saves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include "core/settings.h"
#include "platform/paths.h"
#include "platform/secret.h"
#include "support/test_host.h"

namespace jev {
namespace {

namespace fs = std::filesystem;

class SettingsEdges : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::overrideExecutablePathForTests(dir / "jev-launcher");
    setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
  }
  std::string file() const { return dir / "jev-launcher.json"; }

  test::TempDir dir;
};

// A signed-in record as the launcher writes it.
Settings signedIn(const std::string& gameDir) {
  Settings s = DefaultSettings();
  s.GameDir = gameDir;
  s.AccountType = "msa";
  s.PlayerName = "Alex";
  s.UUID = "0123456789abcdef0123456789abcdef";
  s.AccessToken = "access-token";
  s.RefreshToken = "refresh-token";
  s.TokenExpireAt = 1700000000;
  return s;
}

TEST_F(SettingsEdges, DamagedFilesAreCorruptOrReadAsTheDecoderReads) {
  std::string valid = encodeSettings(signedIn(dir / "g"), 2);
  struct Case {
    std::string name, text;
    bool defaults;  // read as corrupt
  } cases[] = {
      {"NUL after the object", valid + std::string("\0garbage", 8), true},
      {"NUL alone after it", valid + std::string(1, '\0'), true},
      {"concurrency past int64", R"({"concurrency": 18446744073709551615, "gameDir": "g"})", true},
      {"concurrency far past int64", R"({"concurrency": 1e30, "gameDir": "g"})", true},
      {"largest int64", R"({"concurrency": 9223372036854775807, "gameDir": "g"})", false},
  };
  for (const Case& c : cases) {
    test::spit(file(), c.text);
    Settings s = LoadSettings();
    if (c.defaults) {
      EXPECT_EQ(s, DefaultSettings()) << c.name;
    } else {
      EXPECT_EQ(s.Concurrency, INT64_MAX) << c.name;
    }
    EXPECT_EQ(test::slurp(file()), c.text) << c.name << ": the file stays as it was";
  }
}

TEST_F(SettingsEdges, InvalidUTF8KeepsTheRecordAndTheAccount) {
  Settings before = signedIn(dir / "g");
  ASSERT_TRUE(SaveSettings(before).ok());
  std::string text = test::slurp(file());
  size_t at = text.find("\"Alex\"");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 6,
               "\"Al\xff"
               "ex\xc3\"");  // a stray byte and a cut-off sequence
  test::spit(file(), text);

  Settings s = LoadSettings();
  EXPECT_EQ(s.PlayerName,
            "Al\xEF\xBF\xBD"
            "ex\xEF\xBF\xBD");
  EXPECT_EQ(s.AccessToken, "access-token");
  EXPECT_EQ(s.RefreshToken, "refresh-token");
  EXPECT_EQ(s.AccountType, "msa");
  EXPECT_EQ(s.GameDir, dir / "g");
}

TEST_F(SettingsEdges, AFifoInPlaceOfTheFileIsNotWaitedOn) {
  ASSERT_EQ(mkfifo(file().c_str(), 0644), 0);
  auto loaded = std::async(std::launch::async, [] { return LoadSettings(); });
  // A generous bound: reading the FIFO would block for ever.
  ASSERT_EQ(loaded.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(loaded.get(), DefaultSettings());
  struct stat st {};
  ASSERT_EQ(lstat(file().c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "left as it is";
}

TEST_F(SettingsEdges, ADamagedKeyIsReplacedOnTheNextSaveOfTokens) {
  ASSERT_TRUE(SaveSettings(signedIn(dir / "g")).ok());
  const std::string key = dir / "xdg/jev-launcher/secret.key";
  ASSERT_TRUE(fs::is_regular_file(key));
  test::spit(key, "short");

  // Its protected text is never taken for the token: the account asks to sign in again.
  Settings damaged = LoadSettings();
  EXPECT_EQ(damaged.AccessToken, "");
  EXPECT_EQ(damaged.RefreshToken, "");
  EXPECT_EQ(damaged.PlayerName, "Alex");
  ASSERT_TRUE(SaveSettings(signedIn(dir / "g")).ok());
  EXPECT_EQ(fs::file_size(key), 32u);
  struct stat st {};
  ASSERT_EQ(stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(test::slurp(file()).find("access-token"), std::string::npos) << "still not in clear";
  Settings s = LoadSettings();
  EXPECT_EQ(s.AccessToken, "access-token");
  EXPECT_EQ(s.RefreshToken, "refresh-token");
}

// A settings file grown huge (a 512 MB profile id stored by an older build)
// is set aside whole, and the launcher starts at once with the defaults.
TEST_F(SettingsEdges, AHugeFileIsSetAsideAndTheDefaultsUsed) {
  Settings big = signedIn(dir / "g");
  big.UUID = std::string(2 * 1024 * 1024, 'f');
  ASSERT_TRUE(SaveSettings(big).ok());
  const auto size = fs::file_size(file());

  Settings s = LoadSettings();
  EXPECT_EQ(s.PlayerName, DefaultSettings().PlayerName);
  EXPECT_EQ(s.UUID, "");
  EXPECT_EQ(fs::file_size(file() + ".too-large"), size);
  EXPECT_LT(fs::file_size(file()), 4096u) << "a fresh file of defaults";
}

TEST_F(SettingsEdges, StalePartFilesOfKilledSavesAreRemovedAtStart) {
  const std::string old1 = dir / "jev-launcher.json.1a2b3c4d.part";
  const std::string old2 = dir / "jev-launcher.json.00000000.part";
  const std::string young = dir / "jev-launcher.json.99999999.part";
  const std::string other = dir / "other.json.1a2b3c4d.part";
  for (const std::string& p : {old1, old2, young, other}) test::spit(p, "{");
  auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const std::string& p : {old1, old2, other}) fs::last_write_time(p, hourAgo);

  removeStaleSettingsParts();
  EXPECT_FALSE(fs::exists(old1));
  EXPECT_FALSE(fs::exists(old2));
  EXPECT_TRUE(fs::exists(young)) << "may belong to a save in progress";
  EXPECT_TRUE(fs::exists(other));
}

// A directory that cannot be opened (here: a path too long for the system)
// is passed over; the walk goes on and cleans every other place.
TEST_F(SettingsEdges, ClearCacheGoesOnPastADirectoryItCannotOpen) {
  const std::string data = dir / "data";
  fs::create_directories(data);
  fs::path deep = data;
  {
    // Built step by step from inside, as no single path may be this long.
    fs::path cwd = fs::current_path();
    fs::current_path(data);
    std::string name(200, 'd');
    for (int i = 0; i < 30; i++) {
      fs::create_directory(name);
      fs::current_path(name);
      deep /= name;
    }
    std::ofstream("deep.tmp") << "x";
    fs::current_path(cwd);
  }
  std::vector<std::string> tmps;
  for (int i = 0; i < 12; i++) {
    tmps.push_back(data + "/" + std::string(1, static_cast<char>('a' + i)) + "/x.tmp");
    test::spit(tmps.back(), "x");
  }
  EXPECT_TRUE(ClearCache("").ok());
  for (const std::string& t : tmps) EXPECT_FALSE(fs::exists(t)) << t;

  // Taken down the same way, as the temporary directory's removal could not.
  fs::path cwd = fs::current_path();
  fs::current_path(data);
  std::string name(200, 'd');
  for (int i = 0; i < 30; i++) fs::current_path(name);
  fs::remove("deep.tmp");
  for (int i = 0; i < 30; i++) {
    fs::current_path("..");
    fs::remove(name);
  }
  fs::current_path(cwd);
}

}  // namespace
}  // namespace jev
