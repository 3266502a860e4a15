/*
 * Exercises community resources against fake services: Modrinth search through the kMCIM proxy
 * with fallback to the Modrinth API, version lists, translation, CurseForge search and files, and
 * downloads into a game directory. serveCommunity makes the fakes answer from a sample catalog and
 * log every request. Tests then count requests per host and path, override routes, and inject
 * faults per host. CommunityTest wires the bindings into a TestHost and reads back the scripts
 * that calls push. ResourceDownloadTest adds a temporary directory standing in for the launcher's
 * location, with saved settings and an installed 1.20.1 version.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/curseforge.h"
#include "core/json.h"
#include "core/modrinth.h"
#include "core/settings.h"
#include "fakes/community_fakes.h"
#include "fakes/fake_services.h"
#include "platform/paths.h"
#include "support/scoped_env.h"
#include "support/test_host.h"
#include "ui/bindings.h"
#include "ui/bridge.h"
#include "ui/job_events.h"

namespace jev {
namespace {

namespace fs = std::filesystem;
using test::FakeRequest;
using test::FakeResponse;
using test::Fault;

// Host of the proxy tried first; faults, routes and request counts are all keyed by host name.
const std::string kMCIM = "mod.mcimirror.top";

// Builds a fake reply for routes that override the catalog's answers.
FakeResponse answer(int status, std::string body) {
  FakeResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}
const std::string kModrinth = "api.modrinth.com";

class CommunityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fakes must serve the catalog before any call; setBridgeHost sends pushed scripts into
    // host.scripts().
    test::serveCommunity(fakes, catalog);
    registerBindings(host);
    setBridgeHost(&host);
  }
  void TearDown() override { setBridgeHost(nullptr); }

  // Calls `name` and returns the first script of a new event starting with one of `prefixes`.
  std::string callFor(const std::string& name, const std::string& args, std::vector<std::string> prefixes) {
    // The call answers "ok" at once and its result arrives later as a pushed script. Only scripts
    // after `before` are searched, so an older event with the same prefix is not taken. rfind(p,
    // 0) == 0 is a prefix test. If waitFor returns without a match, found stays empty.
    size_t before = host.scripts().size();
    EXPECT_EQ(host.call(name, args), "\"ok\"");
    std::string found;
    host.waitFor([&](const std::vector<std::string>& s) {
      for (size_t i = before; i < s.size(); i++)
        for (const auto& p : prefixes)
          if (s[i].rfind(p, 0) == 0) {
            found = s[i];
            return true;
          }
      return false;
    });
    return found;
  }

  // Declared before fakes and host, so it is built first; tests compare results with its entries.
  test::CommunityCatalog catalog = test::sampleCatalog();
  test::FakeServices fakes;
  test::TestHost host;
};

// The argument of a one-argument event script "window.onX && window.onX(ARG)".
nlohmann::json eventArg(const std::string& script) {
  // Takes the text between the first '(' and the last character. For "window.onX &&
  // window.onX([1])" it parses "[1]", so it fits only one-argument scripts.
  size_t open = script.find('(');
  return nlohmann::json::parse(script.substr(open + 1, script.size() - open - 2));
}

// Prefixes of the events the search and version calls push, one for success and one for errors.
const std::string kResults = "window.onSearchResults && window.onSearchResults(";
const std::string kSearchError = "window.onSearchError && window.onSearchError(";
const std::string kVersions = "window.onResourceVersions && window.onResourceVersions(";
const std::string kVersionsError = "window.onResourceVersionsError && window.onResourceVersionsError(";

TEST_F(CommunityTest, ModrinthSearchTriesTheProxyThenTheModrinthAPI) {
  struct Case {
    Fault proxy, api;
    int proxyCount, apiCount;
    std::string error;  // "" for success
  } cases[] = {
      {Fault::None, Fault::None, 1, 0, ""},
      {Fault::BadGateway, Fault::None, 1, 1, ""},
      {Fault::Refuse, Fault::None, 0, 1, ""},
      {Fault::BadGateway, Fault::ServerError, 1, 1,
       "请求 Modrinth 搜索接口失败: HTTP 500: "
       "https://api.modrinth.com/v2/search?facets=%5B%5B%22project_type%3Amod%22%5D%5D&limit=20&offset=0&query=sodium"},
  };
  for (const auto& c : cases) {
    // Faults and the request log are reset for each case, so counts do not carry over between
    // cases.
    fakes.clearFaults();
    fakes.clearLog();
    fakes.fault(kMCIM, c.proxy);
    fakes.fault(kModrinth, c.api);
    auto r = SearchModrinth("sodium", "mod", "", "", 0, 20);
    EXPECT_EQ(fakes.count(kMCIM, "/modrinth/v2/search"), c.proxyCount);
    EXPECT_EQ(fakes.count(kModrinth, "/v2/search"), c.apiCount);
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << r.error().message();
      ASSERT_EQ(r->Hits.size(), 2u);
      EXPECT_EQ(r->Hits[0].Title, "Sodium");
      EXPECT_EQ(r->Hits[1].Title, "Sodium Extra");
      EXPECT_EQ(r->TotalHits, 2);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().message(), c.error);
    }
  }
}

TEST_F(CommunityTest, AProxyAnswerThatDoesNotDecodeIsNotRetried) {
  // A 200 answer that is not JSON counts as a decode failure; unlike a 502, it does not send the
  // search on to the API.
  fakes.route(kMCIM, "/modrinth/v2/search", [](const FakeRequest&) { return answer(200, "<html>"); });
  auto r = SearchModrinth("", "", "", "", 0, 20);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message().rfind("解析 Modrinth 响应失败: ", 0), 0u) << r.error().message();
  EXPECT_EQ(fakes.count(kModrinth, "/v2/search"), 0);
}

TEST_F(CommunityTest, SearchFiltersReachTheServiceAsFacets) {
  auto r = SearchModrinth("railway train", "mod", "1.20.1", "forge", 0, 20);
  ASSERT_TRUE(r.ok()) << r.error().message();
  ASSERT_EQ(r->Hits.size(), 1u);
  EXPECT_EQ(r->Hits[0].ProjectID, "XKPAmI6u");
  // The last logged request carries the facets built from the filters: each filter is its own
  // inner array, after the project type.
  FakeRequest req = fakes.requests().back();
  EXPECT_EQ(req.param("facets"), R"([["project_type:mod"],["versions:1.20.1"],["categories:forge"]])");
  EXPECT_EQ(req.param("query"), "railway train");
}

TEST_F(CommunityTest, ModrinthVersionsAndTheirErrors) {
  auto list = GetModrinthVersions("AANobbMI");
  ASSERT_TRUE(list.ok()) << list.error().message();
  // The catalog holds 73 versions for this project.
  ASSERT_EQ(list->size(), 73u);
  const ModrinthVersion& first = list->front();
  EXPECT_EQ(first.VersionNumber, "mc1.20.1-0.5.72");
  ASSERT_EQ(first.Files.size(), 1u);
  EXPECT_EQ(first.Files[0].SHA1, catalog.modrinth[0].versions[0].file.sha1);

  // An empty id still yields a URL, with an empty path segment, and the 404 is reported with that
  // URL.
  auto missing = GetModrinthVersions("");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(),
            "请求 Modrinth 版本列表失败: HTTP 404: https://api.modrinth.com/v2/project//version");
  // an id is one path segment, whatever it holds
  auto odd = GetModrinthVersions("../search?x");
  ASSERT_FALSE(odd.ok());
  // The '/' and '?' are escaped, so "../search?x" stays a single segment, as the message shows.
  EXPECT_EQ(odd.error().message(),
            "请求 Modrinth 版本列表失败: HTTP 404: https://api.modrinth.com/v2/project/..%2Fsearch%3Fx/version");
  // None of these ids reached the search endpoint.
  EXPECT_EQ(fakes.count(kModrinth, "/v2/search"), 0);

  // A 200 answer of "{}" is not a version list, so it fails to decode.
  fakes.route(kModrinth, "/v2/project/bad/version", [](const FakeRequest&) { return answer(200, "{}"); });
  auto bad = GetModrinthVersions("bad");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message().rfind("解析 Modrinth 版本列表失败: ", 0), 0u) << bad.error().message();
}

TEST_F(CommunityTest, TranslationAndItsErrors) {
  auto ok = TranslateModrinth("AANobbMI");
  ASSERT_TRUE(ok.ok()) << ok.error().message();
  EXPECT_EQ(ok->Translated, "最快、兼容性最好的渲染优化模组。");
  EXPECT_EQ(ok->Original, catalog.modrinth[0].description);
  FakeRequest req = fakes.requests().back();
  // Translation is a POST with the project id in the query string and the launcher's User-Agent.
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.header("User-Agent"), "JEVLauncher/0.5.0");
  EXPECT_EQ(req.query, "project_id=AANobbMI");

  // An id holding a space and '&' arrives intact as one parameter. An unknown id gets the
  // service's 404 back as a short message.
  auto missing = TranslateModrinth("a b&c");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "MCIM 翻译返回状态码 404");
  EXPECT_EQ(fakes.requests().back().param("project_id"), "a b&c");

  // "[1]" is valid JSON of the wrong shape, which counts as a decode error.
  fakes.route(kMCIM, "/translate/modrinth", [](const FakeRequest&) { return answer(200, "[1]"); });
  auto bad = TranslateModrinth("AANobbMI");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message().rfind("解析 MCIM 翻译响应失败: ", 0), 0u) << bad.error().message();

  // A refused connection is a request error, with a prefix of its own, distinct from the status
  // and decode errors.
  fakes.fault(kMCIM, Fault::Refuse);
  auto down = TranslateModrinth("AANobbMI");
  ASSERT_FALSE(down.ok());
  EXPECT_EQ(down.error().message().rfind("请求 MCIM 翻译失败: ", 0), 0u) << down.error().message();
}

TEST_F(CommunityTest, CurseForgeSearchSendsItsHeadersAndQuotesErrorsShort) {
  // The loader name "NeoForge" becomes modLoaderType=6, and the fourth argument goes out as
  // classId. The query parameters go out sorted by name.
  auto r = SearchCurseForge("", "1.20.1", "NeoForge", 6, 0, 20);
  ASSERT_TRUE(r.ok()) << r.error().message();
  ASSERT_EQ(r->Data.size(), 1u);
  EXPECT_EQ(r->Data[0].Name, "Just Enough Items (JEI)");
  FakeRequest req = fakes.requests().back();
  EXPECT_EQ(req.header("User-Agent"), "JEVLauncher/0.5.0");
  EXPECT_EQ(req.header("Accept"), "application/json");
  EXPECT_EQ(req.query,
            "classId=6&gameId=432&gameVersion=1.20.1&index=0&modLoaderType=6&pageSize=20&searchFilter=&sortField=1&"
            "sortOrder=desc");

  // An error body of 200 characters is quoted whole; 500 characters are cut to the first 200
  // followed by "...".
  for (size_t n : {200u, 500u}) {
    std::string body(n, 'x');
    fakes.route(kMCIM, "/curseforge/v1/mods/search", [body](const FakeRequest&) { return answer(503, body); });
    auto e = SearchCurseForge("", "", "", 0, 0, 20);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().message(), "CurseForge (MCIM) 返回 503: " + (n > 200 ? std::string(200, 'x') + "..." : body));
  }
  // An unterminated "{" is a decode error and a refused connection a request error, each with its
  // own prefix.
  fakes.route(kMCIM, "/curseforge/v1/mods/search", [](const FakeRequest&) { return answer(200, "{"); });
  auto bad = SearchCurseForge("", "", "", 0, 0, 20);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message().rfind("解析 CurseForge 响应失败: ", 0), 0u);
  fakes.fault(kMCIM, Fault::Refuse);
  auto down = SearchCurseForge("", "", "", 0, 0, 20);
  ASSERT_FALSE(down.ok());
  EXPECT_EQ(down.error().message().rfind("请求 CurseForge (MCIM) 失败: ", 0), 0u);
}

TEST_F(CommunityTest, SearchCallsPushOneShapeForBothSources) {
  // Both sources push the same onSearchResults event with the same field names. CurseForge ids
  // carry the "cf-" prefix, and the keys appear sorted, which is checked on the raw text.
  std::string mr = callFor("goSearchModrinth", R"(["", "shader", "", "", 0, 20])", {kResults, kSearchError});
  ASSERT_EQ(mr.rfind(kResults, 0), 0u) << mr;
  nlohmann::json m = eventArg(mr);
  ASSERT_EQ(m["hits"].size(), 1u);
  EXPECT_EQ(m["hits"][0]["title"], "Complementary Shaders - Reimagined");

  std::string cf = callFor("goSearchCurseForge", R"(["", "shader", "", "", 0, 20])", {kResults, kSearchError});
  ASSERT_EQ(cf.rfind(kResults, 0), 0u) << cf;
  EXPECT_EQ(
      cf.rfind(kResults + R"({"hits":[{"project_id":"cf-322506","project_type":"shader","slug":"bsl-shaders",)", 0), 0u)
      << cf;
  nlohmann::json c = eventArg(cf);
  EXPECT_EQ(c["total_hits"], 1);
  EXPECT_EQ(c["limit"], 20);

  std::string none =
      callFor("goSearchCurseForge", R"(["nothing-like-this", "mod", "", "", 0, 20])", {kResults, kSearchError});
  // A search with no match still pushes a full result with empty hits and a total of zero.
  EXPECT_EQ(none, kResults + R"({"hits":[],"limit":20,"offset":0,"total_hits":0}))");

  fakes.fault(kMCIM, Fault::ServerError);
  fakes.fault(kModrinth, Fault::ServerError);
  std::string err = callFor("goSearchModrinth", R"(["", "", "", "", 0, 20])", {kResults, kSearchError});
  EXPECT_EQ(
      err,
      kSearchError +
          R"("请求 Modrinth 搜索接口失败: HTTP 500: https://api.modrinth.com/v2/search?limit=20\u0026offset=0\u0026query=")" +
          ")");
}

TEST_F(CommunityTest, ResourceVersionsGoToTheSourceOfTheId) {
  struct Case {
    std::string id, event, error;
    size_t count;
  } cases[] = {
      {"cf-238222", kVersions, "", 2},
      {"AANobbMI", kVersions, "", 73},
      {"cf-", kVersionsError, "无效的 CurseForge 项目 ID", 0},
      {"cf-12a", kVersionsError, "无效的 CurseForge 项目 ID", 0},
      {"cf-99999999999999999999", kVersionsError, "无效的 CurseForge 项目 ID", 0},
      {"cf-404", kVersionsError,
       "获取 CurseForge 文件列表失败: HTTP 404: https://mod.mcimirror.top/curseforge/v1/mods/404/files", 0},
      {"cf", kVersionsError, "请求 Modrinth 版本列表失败: HTTP 404: https://api.modrinth.com/v2/project/cf/version", 0},
  };
  for (const auto& c : cases) {
    // The id is sent JSON-encoded as the single argument.
    std::string s = callFor("goGetResourceVersions", nlohmann::json::array({c.id}).dump(), {kVersions, kVersionsError});
    ASSERT_EQ(s.rfind(c.event, 0), 0u) << c.id << ": " << s.substr(0, 200);
    nlohmann::json arg = eventArg(s);
    // On success the event argument is the list of versions; on failure it is the error string.
    if (c.error.empty())
      EXPECT_EQ(arg.size(), c.count) << c.id;
    else
      EXPECT_EQ(arg, c.error) << c.id;
  }
  // This project's first file comes back with an empty url and sha1, and its loaders as a list of
  // names.
  std::string cf = callFor("goGetResourceVersions", R"(["cf-263420"])", {kVersions, kVersionsError});
  nlohmann::json files = eventArg(cf);
  EXPECT_EQ(files[0]["files"][0]["url"], "");
  EXPECT_EQ(files[0]["files"][0]["hashes"]["sha1"], "");
  EXPECT_EQ(files[0]["loaders"], nlohmann::json::array({"forge"}));
}

TEST_F(CommunityTest, TranslationCallNamesTheProject) {
  // Both events pass the project id as their first argument, so the page can tell which request a
  // reply answers; the prefix window.onTranslate covers both.
  std::string ok = callFor("goTranslateModrinth", R"(["AANobbMI"])", {"window.onTranslate"});
  EXPECT_EQ(
      ok,
      R"(window.onTranslateResult && window.onTranslateResult("AANobbMI", {"project_id":"AANobbMI","translated":"最快、兼容性最好的渲染优化模组。","original":"The fastest and most compatible rendering optimization mod for Minecraft."}))");
  std::string missing = callFor("goTranslateModrinth", R"(["nope"])", {"window.onTranslate"});
  EXPECT_EQ(missing, R"(window.onTranslateError && window.onTranslateError("nope", "MCIM 翻译返回状态码 404"))");
}

// Downloads into a game directory beside a launcher of its own.
class ResourceDownloadTest : public CommunityTest {
 protected:
  void SetUp() override {
    CommunityTest::SetUp();
    // The executable path points into dir, so an empty GameDir resolves to dir/data. Version
    // 1.20.1 is installed by copying its JSON from the test data.
    platform::overrideExecutablePathForTests(dir / "jev-launcher");
    store(true);
    fs::create_directories(dir / "data/versions/1.20.1");
    test::spit(dir / "data/versions/1.20.1/1.20.1.json", test::slurp(test::testData("mojang/versions/1.20.1.json")));
  }
  void TearDown() override {
    // Clears the override before the base teardown runs.
    platform::overrideExecutablePathForTests("");
    CommunityTest::TearDown();
  }
  // Saves the settings anew on each call, so a case can switch isolation before its download.
  void store(bool isolate) {
    Settings s = DefaultSettings();
    s.GameDir = "";  // the "data" folder beside the executable
    s.DefaultIsolate = isolate;
    ASSERT_TRUE(SaveSettings(s).ok());
  }

  // Runs one download call and returns the scripts it pushed, up to its onDone.
  std::vector<std::string> download(const nlohmann::json& args) {
    // Waits for onDone without a job id, calls drain, then returns only the scripts pushed since
    // this call.
    size_t before = host.scripts().size();
    EXPECT_EQ(host.call("goDownloadResource", args.dump()), "\"ok\"");
    std::vector<std::string> out;
    EXPECT_TRUE(host.waitFor([&](const std::vector<std::string>& s) {
      for (size_t i = before; i < s.size(); i++)
        if (s[i] == "window.onDone && window.onDone()") return true;
      return false;
    }));
    host.drain();
    auto all = host.scripts();
    // The cast matches the iterator's signed difference type.
    out.assign(all.begin() + static_cast<long>(before), all.end());
    return out;
  }
  // Counts scripts starting with p; tests use it to check that each event is pushed exactly once.
  static int countPrefix(const std::vector<std::string>& s, const std::string& p) {
    int n = 0;
    for (const auto& x : s) n += x.rfind(p, 0) == 0;
    return n;
  }

  test::TempDir dir;
  // xdg is built from dir, so dir must be declared first; it points XDG_DATA_HOME into the
  // temporary directory.
  test::ScopedEnv xdg{"XDG_DATA_HOME", dir / "xdg"};
};

TEST_F(ResourceDownloadTest, AModLandsWhereTheTargetVersionLoadsIt) {
  const test::FakeFile& f = catalog.modrinth[0].versions[0].file;
  struct Case {
    bool isolate;
    std::string type, target, folder;
  } cases[] = {
      {true, "mod", "1.20.1", "data/versions/1.20.1/mods"},
      {true, "resourcepack", "1.20.1", "data/versions/1.20.1/resourcepacks"},
      {true, "mod", "1.12.2", "data/mods"},  // not installed
      {true, "mod", "../..", "data/mods"},
      {false, "mod", "1.20.1", "data/mods"},
      {true, "mod", "", "data/mods"},
      {true, "shader", "", "data/shaderpacks"},
      {true, "datapack", "", "data/downloads"},
      {true, "modpack", "", "data/modpacks"},
  };
  for (const auto& c : cases) {
    store(c.isolate);
    // Both mod folders are emptied, so a file left by an earlier case can neither pass the byte
    // check nor be skipped as already present.
    fs::remove_all(dir / "data/mods");
    fs::remove_all(dir / "data/versions/1.20.1/mods");
    // The arguments are url, file name, type, sha1 and target version.
    auto pushed = download({f.url, f.filename, c.type, f.sha1, c.target});
    std::string dest = dir / (c.folder + "/" + f.filename);
    EXPECT_EQ(test::slurp(dest), f.bytes) << c.folder;
    // Each step is reported once: the destination, the done log, the status, 100% progress, a
    // successful outcome and onDone.
    EXPECT_EQ(countPrefix(pushed, "window.onLog && window.onLog(" + jsonString("下载到: " + dest)), 1) << c.folder;
    EXPECT_EQ(countPrefix(pushed, "window.onLog && window.onLog(\"下载完成 ✔ " + f.filename + "\")"), 1);
    EXPECT_EQ(countPrefix(pushed, "window.onStatus && window.onStatus(\"下载完成\")"), 1);
    EXPECT_EQ(countPrefix(pushed, "window.onProgress && window.onProgress(100, \"" + f.filename + "\")"), 1);
    EXPECT_EQ(
        countPrefix(pushed, "window.onOutcome && window.onOutcome(" +
                                outcomeJSON({"", "download", f.filename, true, "下载完成 ✔ " + f.filename, ""}) + ")"),
        1);
    EXPECT_EQ(countPrefix(pushed, "window.onDone"), 1);
  }
}

TEST_F(ResourceDownloadTest, ATamperedFileIsRefusedAndAVerifiedOneIsKept) {
  const test::FakeFile& f = catalog.modrinth[0].versions[1].file;
  std::string dest = dir / ("data/versions/1.20.1/mods/" + f.filename);
  // WrongBytes makes the CDN send bytes that do not match the hash. The file and its .tmp are both
  // left absent, and only a failure log and onDone are pushed, with no status.
  fakes.fault("cdn.modrinth.com", Fault::WrongBytes);
  auto pushed = download({f.url, f.filename, "mod", f.sha1, "1.20.1"});
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_FALSE(fs::exists(dest + ".tmp"));
  EXPECT_EQ(countPrefix(pushed, "window.onLog && window.onLog(\"下载失败 " + f.url), 1);
  EXPECT_EQ(countPrefix(pushed, "window.onStatus"), 0);
  EXPECT_EQ(countPrefix(pushed, "window.onDone"), 1);

  // without a hash the same bytes are kept, as the page asked for nothing more
  auto unchecked = download({f.url, f.filename, "mod", "", "1.20.1"});
  EXPECT_TRUE(fs::exists(dest));
  // The kept bytes are the wrong ones, since nothing checked them.
  EXPECT_NE(test::slurp(dest), f.bytes);

  fakes.clearFaults();
  download({f.url, f.filename, "mod", f.sha1, "1.20.1"});
  EXPECT_EQ(test::slurp(dest), f.bytes);
  fakes.clearLog();
  auto again = download({f.url, f.filename, "mod", f.sha1, "1.20.1"});
  // The path counted is the URL with the CDN origin cut off. Even without a request, the download
  // still reports completion.
  EXPECT_EQ(fakes.count("cdn.modrinth.com", f.url.substr(std::string("https://cdn.modrinth.com").size())), 0)
      << "a file that already has its hash is not fetched again";
  EXPECT_EQ(countPrefix(again, "window.onStatus && window.onStatus(\"下载完成\")"), 1);
}

TEST_F(ResourceDownloadTest, ACancelledDownloadEndsAtOnceAndLeavesNothing) {
  const test::FakeFile& f = catalog.modrinth[0].versions[0].file;
  // StallBody holds the transfer open, so the cancel lands mid-download.
  fakes.fault("cdn.modrinth.com", Fault::StallBody);
  std::string dest = dir / ("data/versions/1.20.1/mods/" + f.filename);
  size_t before = host.scripts().size();
  // The sixth argument is the job id, which goCancelJob names and which onDone and onOutcome
  // carry.
  ASSERT_EQ(
      host.call("goDownloadResource", nlohmann::json({f.url, f.filename, "mod", f.sha1, "1.20.1", "dl-1"}).dump()),
      "\"ok\"");
  // the job can be cancelled once its transfer is under way (nothing is pushed meanwhile: looked at, not waited on)
  for (int i = 0; i < 1000 && !fs::exists(dest + ".tmp"); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(dest + ".tmp"));
  EXPECT_EQ(host.call("goCancelJob", R"(["dl-1"])"), "\"ok\"");
  ASSERT_TRUE(host.waitFor([&](const std::vector<std::string>& s) {
    for (size_t i = before; i < s.size(); i++)
      if (s[i] == "window.onDone && window.onDone(\"dl-1\")") return true;
    return false;
  }));
  host.drain();
  std::vector<std::string> all = host.scripts();
  std::vector<std::string> pushed(all.begin() + static_cast<long>(before), all.end());
  // The outcome is a failure marked cancelled, with a cancel message; neither the partial file nor
  // the final file is left.
  JobOutcome told{"dl-1", "download", f.filename, false, "已取消下载 " + f.filename, ""};
  told.cancelled = true;
  EXPECT_EQ(countPrefix(pushed, "window.onOutcome && window.onOutcome(" + outcomeJSON(told) + ")"), 1);
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_FALSE(fs::exists(dest + ".tmp"));
}

TEST_F(ResourceDownloadTest, AServerWithoutASizeGivesNoProgressButStillEnds) {
  const test::FakeFile& f = catalog.modrinth[1].versions[0].file;
  // NoLength drops the size, so no progress is pushed, yet the file completes; an empty target
  // sends the mod to data/mods.
  fakes.fault("cdn.modrinth.com", Fault::NoLength);
  auto pushed = download({f.url, f.filename, "mod", f.sha1, ""});
  EXPECT_EQ(test::slurp(dir / ("data/mods/" + f.filename)), f.bytes);
  EXPECT_EQ(countPrefix(pushed, "window.onProgress"), 0);
  EXPECT_EQ(countPrefix(pushed, "window.onStatus && window.onStatus(\"下载完成\")"), 1);
  EXPECT_EQ(countPrefix(pushed, "window.onDone"), 1);
}

TEST_F(ResourceDownloadTest, ThreeArgumentsStillWorkAndBadInputIsRefused) {
  const test::FakeFile& f = catalog.curseforge[0].files[0].file;
  // Three arguments with an empty file name still work: the file lands under the name it has in
  // the catalog.
  auto pushed = download({f.url, "", "mod"});
  EXPECT_EQ(test::slurp(dir / ("data/mods/" + f.filename)), f.bytes);
  EXPECT_EQ(countPrefix(pushed, "window.onDone"), 1);

  struct Bad {
    nlohmann::json args;
    std::string log;
  } cases[] = {
      {{f.url, "..", "mod"}, "不可用的文件名 \"..\": 名称指向目录"},
      {{"https://edge.forgecdn.net/files/", "", "mod"}, "不可用的文件名 \"\": 名称为空"},
      {{"file:///etc/passwd", "passwd", "mod"}, "不支持的下载地址: file:///etc/passwd"},
      {{"", "x.jar", "mod"}, "不支持的下载地址: "},
      {{f.url, "a.jar", "mod", "not-a-hash"}, "无效的 SHA-1: not-a-hash"},
  };
  for (const auto& c : cases) {
    fakes.clearLog();
    auto out = download(c.args);
    EXPECT_EQ(countPrefix(out, "window.onLog && window.onLog(" + jsonString(c.log) + ")"), 1) << c.args.dump();
    // refused before any transfer: told in its own words, nothing to retry
    JobOutcome failed{"", "download", c.args[1].get<std::string>(), false, c.log, "", c.log, false};
    EXPECT_EQ(countPrefix(out, "window.onOutcome && window.onOutcome(" + outcomeJSON(failed) + ")"), 1)
        << c.args.dump();
    EXPECT_EQ(countPrefix(out, "window.onDone"), 1);
    // No request was logged, so each bad case was refused before any server was contacted.
    EXPECT_TRUE(fakes.requests().empty()) << c.args.dump();
  }
  EXPECT_FALSE(fs::exists(dir / "data/passwd"));
  // Two or nine arguments are refused at the call itself with a "reject: " reply, and no job
  // starts.
  EXPECT_EQ(host.call("goDownloadResource", R"(["a", "b"])").rfind("reject: ", 0), 0u);
  EXPECT_EQ(host.call("goDownloadResource", R"(["a", "b", "c", "d", "e", "f", "g", "h", "i"])").rfind("reject: ", 0),
            0u);
}

}  // namespace
}  // namespace jev
