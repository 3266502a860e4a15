/*
 * Tests the settings file, which lives beside the executable (set per test), and the token key,
 * stored under XDG_DATA_HOME. Loading a missing file writes the defaults byte for byte. A partial
 * file is completed with zero values and rewritten, while a corrupt or mistyped file yields the
 * defaults and is left as found. Tokens are protected on disk and clear once loaded. The go* calls
 * are the page's JSON entry points: they validate input, keep the stored account fields and update
 * the shared appState copy.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "core/settings.h"
#include "platform/paths.h"
#include "platform/secret.h"
#include "support/test_host.h"
#include "ui/app_state.h"
#include "ui/settings_calls.h"

namespace jev {
namespace {

namespace fs = std::filesystem;

// Every test gets its own executable directory and its own key store.
class SettingsTest : public ::testing::Test {
 protected:
  // Clearing the cached appState settings under its mutex stops a copy from an earlier test
  // leaking into goSaveSettings or appSettings here.
  void SetUp() override {
    platform::overrideExecutablePathForTests(dir / "jev-launcher");
    setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    std::lock_guard lock(appState().mu);
    appState().settings.reset();
  }
  std::string file() const { return dir / "jev-launcher.json"; }

  test::TempDir dir;
};

// Builds the exact bytes a default save writes: two-space indent, fields in a fixed order and no
// final newline. The game folder is pasted in unescaped, so callers pass only values that need no
// JSON escaping.
std::string defaultFile(const std::string& gameDir) {
  return "{\n"
         "  \"mirror\": \"auto\",\n"
         "  \"concurrency\": 16,\n"
         "  \"verifySha1\": true,\n"
         "  \"autoFabricAPI\": true,\n"
         "  \"autoJava\": true,\n"
         "  \"preferSystemJava\": true,\n"
         "  \"javaDir\": \"runtime\",\n"
         "  \"defaultMaxMem\": 2048,\n"
         "  \"defaultMinMem\": 512,\n"
         "  \"gameDir\": \"" +
         gameDir +
         "\",\n"
         "  \"defaultIsolate\": true,\n"
         "  \"splash\": true,\n"
         "  \"tray\": false,\n"
         "  \"accountType\": \"offline\",\n"
         "  \"playerName\": \"Steve\",\n"
         "  \"uuid\": \"\",\n"
         "  \"accessToken\": \"\",\n"
         "  \"refreshToken\": \"\",\n"
         "  \"tokenExpireAt\": 0\n"
         "}";
}

TEST_F(SettingsTest, MissingFileIsCreatedWithTheDefaultsByteForByte) {
  Settings s = LoadSettings();
  EXPECT_EQ(s, DefaultSettings());
  // Kept relative, so the default follows the data folder if the launcher is moved.
  EXPECT_EQ(s.GameDir, "data");  // under the data folder, wherever it is moved
  EXPECT_EQ(test::slurp(file()), defaultFile("data"));
  struct stat st {};
  ASSERT_EQ(stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// Keys absent from "{}" stay zero rather than taking defaults; concurrency is written back as 0.
// Only the game folder is filled in, and the file is then rewritten in the pretty form.
TEST_F(SettingsTest, PartialFileKeepsZeroValuesAndGetsTheDefaultGameDir) {
  test::spit(file(), "{}");
  Settings s = LoadSettings();
  Settings want;  // all zero
  want.GameDir = "data";
  EXPECT_EQ(s, want);
  EXPECT_EQ(test::slurp(file()), encodeSettings(want, 2));
  EXPECT_NE(test::slurp(file()).find("\n  \"concurrency\": 0,\n"), std::string::npos);
}

// ".minecraft", empty and the absolute <dir>/data all load as "data". Anything else, even with a
// leading space or "./", is kept exactly. The stored text is compact, so finding the indented
// "mirror" key proves a rewrite, which must happen only when the loaded value differs.
TEST_F(SettingsTest, TheDefaultGameDirIsKeptRelativeAndOthersAsTheyAre) {
  struct Case {
    std::string stored, loaded;
  } cases[] = {
      {".minecraft", "data"},         {"", "data"},
      {dir / "data", "data"},  // as earlier releases stored the default
      {" .minecraft", " .minecraft"}, {"./.minecraft", "./.minecraft"},
      {dir / "games", dir / "games"}, {"/moved/elsewhere/data", "/moved/elsewhere/data"},  // a folder the player chose
  };
  for (const auto& c : cases) {
    test::spit(file(), R"({"gameDir":")" + c.stored + R"(","mirror":"x"})");
    EXPECT_EQ(LoadSettings().GameDir, c.loaded) << c.stored;
    bool rewritten = test::slurp(file()).find("\n  \"mirror\"") != std::string::npos;
    EXPECT_EQ(rewritten, c.loaded != c.stored) << c.stored;
  }
}

// Cases are truncated JSON, a string where an integer belongs, a fraction, and a top-level array.
// Each loads as the defaults, and the bytes stay unchanged so nothing overwrites a file that could
// still be repaired.
TEST_F(SettingsTest, CorruptOrMistypedFileGivesDefaultsAndStaysUntouched) {
  for (std::string bad : {std::string("{\"mirror\": "), std::string(R"({"concurrency": "16"})"),
                          std::string(R"({"concurrency": 12.5})"), std::string("[]")}) {
    test::spit(file(), bad);
    EXPECT_EQ(LoadSettings(), DefaultSettings()) << bad;
    EXPECT_EQ(test::slurp(file()), bad);
  }
}

// Loading falls back to the defaults and must not remove or replace the directory in the file's
// place.
TEST_F(SettingsTest, UnreadableFileIsLeftAlone) {
  // A directory in the file's place exists but cannot be read as a file.
  fs::create_directories(dir / "jev-launcher.json/keep");
  EXPECT_EQ(LoadSettings(), DefaultSettings());
  EXPECT_TRUE(fs::is_directory(dir / "jev-launcher.json/keep"));
}

// Neither token appears in the file, yet loading returns them equal to what was saved. The key is
// owner-only (0600).
TEST_F(SettingsTest, TokensAreProtectedAtRestAndClearInMemory) {
  Settings s = DefaultSettings();
  s.AccessToken = "eyJ-access-token-secret";
  s.RefreshToken = "M.refresh-secret";
  ASSERT_TRUE(SaveSettings(s).ok());
  std::string text = test::slurp(file());
  EXPECT_EQ(text.find("access-token-secret"), std::string::npos);
  EXPECT_EQ(text.find("refresh-secret"), std::string::npos);
  EXPECT_EQ(LoadSettings(), s);

  struct stat st {};
  ASSERT_EQ(stat((dir / "xdg/jev-launcher/secret.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Without the key the stored form cannot be read back, and is no token.
  fs::remove(dir / "xdg/jev-launcher/secret.key");
  // With the key gone the stored form cannot be decrypted, and it is not handed back as the token:
  // both tokens load empty.
  Settings loaded = LoadSettings();
  EXPECT_EQ(loaded.AccessToken, "");
  EXPECT_EQ(loaded.RefreshToken, "");
}

// A token written unprotected is read as it stands.
TEST_F(SettingsTest, ClearTokensInAFileStillLoad) {
  test::spit(file(), R"({"accessToken":"plain","refreshToken":"","gameDir":"/g"})");
  Settings s = LoadSettings();
  EXPECT_EQ(s.AccessToken, "plain");
  EXPECT_EQ(s.RefreshToken, "");
}

// The old content is replaced whole and the mode reset from 0600 to 0644. Counting every entry
// except the key store must give exactly one, so no temporary file remains.
TEST_F(SettingsTest, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  test::spit(file(), "old");
  chmod(file().c_str(), 0600);
  ASSERT_TRUE(SaveSettings(DefaultSettings()).ok());
  EXPECT_EQ(test::slurp(file()), defaultFile("data"));
  struct stat st {};
  ASSERT_EQ(stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) entries += e.path().filename() != "xdg";
  EXPECT_EQ(entries, 1);
}

// With a directory where the file belongs, the save reports failure and leaves that directory in
// place.
TEST_F(SettingsTest, FailedSaveKeepsTheOldFile) {
  fs::create_directories(dir / "jev-launcher.json");  // a directory where the file belongs
  EXPECT_FALSE(SaveSettings(DefaultSettings()).ok());
  EXPECT_TRUE(fs::is_directory(file()));
}

// The account fields (type, player name, uuid, tokens) come from the stored record, not the page.
// Unknown keys are dropped, and the shared in-memory settings take the saved values.
TEST_F(SettingsTest, SaveFromThePageKeepsTheAccountAndDropsUnknownKeys) {
  Settings stored = DefaultSettings();
  stored.PlayerName = "Alex";
  stored.UUID = "0123";
  ASSERT_TRUE(SaveSettings(stored).ok());
  ASSERT_NE(goLoadSettings().find("\"playerName\":\"Alex\""), std::string::npos);

  std::string page = R"({"mirror":"auto","concurrency":8,"gameDir":"g","accountType":"msa",
    "playerName":"Hacker","accessToken":"made-up","autoTranslate":true})";
  EXPECT_EQ(goSaveSettings(page), "ok");
  Settings saved = LoadSettings();
  EXPECT_EQ(saved.Concurrency, 8);
  EXPECT_EQ(saved.AccountType, "offline");
  EXPECT_EQ(saved.PlayerName, "Alex");
  EXPECT_EQ(saved.UUID, "0123");
  EXPECT_EQ(saved.AccessToken, "");
  EXPECT_EQ(test::slurp(file()).find("autoTranslate"), std::string::npos);
  EXPECT_EQ(appSettings()->Concurrency, 8);

  // A mistyped value is rejected with an error JSON, and the in-memory copy keeps its earlier
  // concurrency.
  EXPECT_EQ(goSaveSettings(R"({"concurrency":"many"})"), R"({"error":"设置格式错误: concurrency 应为整数"})");
  EXPECT_EQ(appSettings()->Concurrency, 8);
}

// Each checkSettings problem is reported in a fields array. Nothing is written, and memory keeps
// the last good values.
TEST_F(SettingsTest, BadValuesFromThePageAreRefusedFieldByFieldAndNotSaved) {
  ASSERT_EQ(goSaveSettings(R"({"concurrency":8,"defaultMaxMem":2048,"defaultMinMem":512,"gameDir":"g"})"), "ok");
  const std::string before = test::slurp(file());
  EXPECT_EQ(goSaveSettings(R"({"concurrency":100,"defaultMaxMem":2048,"defaultMinMem":4096,"gameDir":"g"})"),
            R"({"error":"设置有误，未保存","fields":[{"field":"concurrency","reason":"最大并发数应在 1 ~ 64 之间"},)"
            R"({"field":"defaultMinMem","reason":"最小内存不能大于最大内存"}]})");
  EXPECT_EQ(test::slurp(file()), before);
  EXPECT_EQ(appSettings()->Concurrency, 8);
}

// With no record loaded (cleared in SetUp) there is no stored account to keep, so the page's
// player name is saved.
TEST_F(SettingsTest, SaveBeforeLoadCarriesNoAccount) {
  EXPECT_EQ(goSaveSettings(R"({"playerName":"Page","gameDir":"g"})"), "ok");
  EXPECT_EQ(LoadSettings().PlayerName, "Page");
}

// The page receives single-line JSON in the same field order as the file.
TEST_F(SettingsTest, LoadSettingsCallReturnsCompactJson) {
  std::string json = goLoadSettings();
  EXPECT_EQ(json.rfind("{\"mirror\":\"auto\",\"concurrency\":16,", 0), 0u) << json;
  EXPECT_EQ(json.back(), '}');
  EXPECT_EQ(json.find('\n'), std::string::npos);
}

// The default game folder is cleaned whole; a custom one only where the
// launcher downloads (it may be any folder of the player's, even their home).
TEST_F(SettingsTest, ClearCacheRemovesOnlyTheLaunchersTmpFiles) {
  std::string data = dir / "data", custom = dir / "custom";
  // In the default folder a lowercase ".tmp" suffix is enough at any depth. The directory
  // "dir.tmp" loses its contents but is itself kept (see below).
  const char* removed[] = {"libraries/a/b.jar.tmp", "x.tmp", "dir.tmp/inner.tmp"};
  // Kept: uppercase suffix, ".tmp" not at the end, no dot, and a longer extension.
  const char* kept[] = {"libraries/a/b.TMP", "libraries/a/b.tmp.jar", "tmp", "a.tmpx"};
  for (auto* f : removed) test::spit(data + "/" + f, "x");
  for (auto* f : kept) test::spit(data + "/" + f, "x");
  // In a custom folder only the launcher's download places are cleaned: libraries, versions,
  // assets and modpacks.
  const char* customRemoved[] = {"libraries/a/b.jar.tmp", "versions/1.20.1/1.20.1.jar.tmp",
                                 "assets/objects/ab/ab12.tmp", "versions/Pack/mods/sodium.jar.tmp",
                                 "modpacks/Pack.mrpack.tmp"};
  // Temporary files at the custom folder's root, in saves, or in other folders of the player's
  // stay.
  const char* customKept[] = {"y.tmp", "saves/World/region.tmp", "notes/draft.tmp", "libraries/a/b.jar"};
  for (auto* f : customRemoved) test::spit(custom + "/" + f, "x");
  for (auto* f : customKept) test::spit(custom + "/" + f, "x");
  Settings s = DefaultSettings();
  s.GameDir = custom;
  // Saved so goClearCache reads the custom folder. The default data folder is still cleaned as
  // well.
  ASSERT_TRUE(SaveSettings(s).ok());

  EXPECT_EQ(goClearCache(), "ok");
  for (auto* f : removed) EXPECT_FALSE(fs::exists(data + "/" + f)) << f;
  for (auto* f : kept) EXPECT_TRUE(fs::exists(data + "/" + f)) << f;
  EXPECT_TRUE(fs::is_directory(data + "/dir.tmp"));
  for (auto* f : customRemoved) EXPECT_FALSE(fs::exists(custom + "/" + f)) << f;
  for (auto* f : customKept) EXPECT_TRUE(fs::exists(custom + "/" + f)) << f;
  // Running again with nothing left to remove still reports ok.
  EXPECT_EQ(goClearCache(), "ok") << "a second run finds nothing and still succeeds";
}

// With no known executable path everything resolves relative to the working directory.
TEST(SettingsPaths, UnknownExecutableMeansTheWorkingDirectory) {
  platform::overrideExecutablePathForTests("");
  EXPECT_EQ(exeDir(), ".");
  EXPECT_EQ(settingsPath(), "jev-launcher.json");
  EXPECT_EQ(DefaultGameDir(), "data");
}

// protectSecret uses a fresh nonce each call, so equal inputs give different outputs. Any changed
// character, or text that was never protected, fails to unprotect.
TEST(Secret, ProtectedValuesRoundTripAndRejectTampering) {
  test::TempDir dir;
  setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  auto p = platform::protectSecret("tok\xe4\xb8\xad");
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(*platform::unprotectSecret(*p), "tok\xe4\xb8\xad");
  EXPECT_NE(*p, *platform::protectSecret("tok\xe4\xb8\xad")) << "a fresh nonce each time";
  std::string tampered = *p;
  char& c = tampered[tampered.size() / 2];  // a character whose six bits all count
  c = c == 'A' ? 'B' : 'A';
  EXPECT_FALSE(platform::unprotectSecret(tampered).ok());
  EXPECT_FALSE(platform::unprotectSecret("plain").ok());
}

}  // namespace
}  // namespace jev
