// The diagnostics file through the page's call: what it holds, and that no
// token or account id leaves in it.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "core/diagnostics_export.h"
#include "core/hash.h"
#include "support/game_world.h"
#include "support/test_host.h"
#include "ui/app_state.h"
#include "ui/bindings.h"
#include "ui/bridge.h"

namespace jev {
namespace {

namespace fs = std::filesystem;

const std::string kAccess = "eyJhbGciOiJIUzI1NiJ9.eyJ4dWlkIjoiMjUzNTQ1In0.c2lnbmF0dXJlLW9mLXRoZS10b2tlbg";
const std::string kRefresh = "M.C507_BAY.0.U.-Cr7refresh*token!value";
const std::string kUUID = "0123456789abcdef0123456789abcdef";

std::map<std::string, std::string> zipEntries(const std::string& path) {
  std::map<std::string, std::string> out;
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!za) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    std::string text(static_cast<size_t>(st.size), '\0');
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    if (f) {
      zip_fread(f, text.data(), st.size);
      zip_fclose(f);
    }
    out[st.name] = text;
  }
  zip_close(za);
  return out;
}

class ExportDiagnostics : public ::testing::Test {
 protected:
  void SetUp() override {
    registerBindings(host_);
    setBridgeHost(&host_);
    Settings s = DefaultSettings();
    s.GameDir = dir_ / "game";
    s.DefaultIsolate = true;
    s.AccountType = "msa";
    s.PlayerName = "Alex";
    s.UUID = kUUID;
    s.AccessToken = kAccess;
    s.RefreshToken = kRefresh;
    AppState& st = appState();
    std::lock_guard lock(st.mu);
    st.settings = std::make_shared<Settings>(s);
  }
  void TearDown() override {
    setBridgeHost(nullptr);
    AppState& st = appState();
    std::lock_guard lock(st.mu);
    st.settings.reset();
  }
  // A Fabric version that crashed: its JSON, logs with the game's command
  // line, a crash report and two mods.
  void crashedVersion(const std::string& id) {
    const std::string v = dir_ / ("game/versions/" + id);
    fs::create_directories(v + "/logs");
    fs::create_directories(v + "/crash-reports");
    fs::create_directories(v + "/mods");
    test::spit(v + "/" + id + ".json",
               R"({"id":")" + id + R"(","mainClass":"net.fabricmc.loader.impl.launch.knot.KnotClient"})");
    test::spit(v + "/logs/latest.log",
               "[main/INFO]: Launching with --username Alex --uuid " + kUUID + " --accessToken " + kAccess +
                   " --userType msa\n[main/INFO]: {\"accessToken\": \"" + kAccess + "\", \"refresh_token\": \"" +
                   kRefresh + "\"}\n[Render thread/ERROR]: Mixin apply for mod sodium failed\n");
    test::spit(v + "/crash-reports/crash-2024-05-02_21.40.11-client.txt",
               "---- Minecraft Crash Report ----\nDescription: Ticking entity\nSession ID: " + kUUID + "\n");
    test::spit(v + "/mods/sodium-fabric-0.5.8.jar",
               test::makeZip({{"fabric.mod.json", R"({"schemaVersion":1,"id":"sodium","version":"0.5.8"})"}}));
    test::spit(v + "/mods/iris-1.7.0.jar", "iris bytes");
  }

  test::TestHost host_;
  test::TempDir dir_;
};

TEST_F(ExportDiagnostics, TheZipHoldsTheLogsAndTheModsAndNoToken) {
  crashedVersion("fabric-loader-0.15.11-1.20.1");
  std::string reply = host_.call("goExportDiagnostics", R"(["fabric-loader-0.15.11-1.20.1"])");
  std::string path = nlohmann::json::parse(reply).get<std::string>();
  EXPECT_TRUE(startsWith(path, dir_ / "game/downloads/jev-diagnostics-fabric-loader-0.15.11-1.20.1-")) << path;
  EXPECT_TRUE(endsWith(path, ".zip"));

  std::map<std::string, std::string> entries = zipEntries(path);
  std::vector<std::string> names;
  for (const auto& [name, text] : entries) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"crash-reports/crash-2024-05-02_21.40.11-client.txt",
                                             "fabric-loader-0.15.11-1.20.1.json", "latest.log", "launcher.log",
                                             "machine.txt", "mods.txt", "settings.json"}));
  for (const auto& [name, text] : entries) {
    for (const std::string& secret : {kAccess, kRefresh, kUUID, std::string("eyJhbGciOiJIUzI1NiJ9")}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << name << " holds " << secret;
    }
  }
  EXPECT_TRUE(contains(entries["latest.log"], "--accessToken <已隐去> --userType msa"));
  EXPECT_TRUE(contains(entries["latest.log"], "Mixin apply for mod sodium failed"));
  EXPECT_TRUE(contains(entries["crash-reports/crash-2024-05-02_21.40.11-client.txt"], "Description: Ticking entity"));
  nlohmann::json settings = nlohmann::json::parse(entries["settings.json"]);
  EXPECT_EQ(settings["accessToken"], "");
  EXPECT_EQ(settings["refreshToken"], "");
  EXPECT_EQ(settings["uuid"], "");
  EXPECT_EQ(settings["playerName"], "Alex");
  // name, size, SHA-1 ("iris bytes" is not a JAR: no loader, no id)
  Sha1 iris;
  iris.update("iris bytes", 10);
  EXPECT_TRUE(contains(entries["mods.txt"], "iris-1.7.0.jar\t10\t" + iris.hex() + "\t\t\n")) << entries["mods.txt"];
  EXPECT_TRUE(contains(entries["mods.txt"], "sodium-fabric-0.5.8.jar\t"));
  EXPECT_TRUE(contains(entries["mods.txt"], "\tfabric\tsodium\n"));
  EXPECT_TRUE(contains(entries["machine.txt"], "物理内存: "));
}

TEST_F(ExportDiagnostics, AnIdThatLeavesTheGameDirectoryIsRefused) {
  for (const char* id : {"../../etc", "", "a/b"}) {
    nlohmann::json reply = nlohmann::json::parse(
        nlohmann::json::parse(host_.call("goExportDiagnostics", nlohmann::json::array({id}).dump()))
            .get<std::string>());
    EXPECT_TRUE(reply.contains("error")) << id;
  }
  EXPECT_FALSE(fs::exists(dir_ / "game/downloads"));
}

// The launcher's own log, tokens of its lines and of its other forms removed.
TEST(RedactSecrets, StoredTokensAndTokenShapedValues) {
  const std::vector<std::string> secrets = {kAccess, kRefresh, kUUID, ""};
  const struct {
    std::string in, out;
  } cases[] = {
      {"--accessToken abc.def-123 --version 1.20.1", "--accessToken <已隐去> --version 1.20.1"},
      {"refresh_token=0.AAA-bbb&client_id=x", "refresh_token=<已隐去>&client_id=x"},
      {R"({"access_token":"ey123","expires_in":86400})", R"({"access_token":"<已隐去>","expires_in":86400})"},
      {"Authorization: Bearer abc.def", "Authorization: Bearer <已隐去>"},
      {"token " + kRefresh + " and " + kUUID, "token <已隐去> and <已隐去>"},
      {"plain line\nsecond", "plain line\nsecond"},
  };
  for (const auto& c : cases) EXPECT_EQ(redactSecrets(c.in, secrets), c.out) << c.in;
}

}  // namespace
}  // namespace jev
