// Libraries, assets and the Java runtime of one start download at the same
// time; the player still sees each stage's lines in the order the stages
// come, and a failure in any of them ends the start with its real reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/start_game.h"
#include "fakes/fake_services.h"
#include "support/game_world.h"
#include "support/net_helpers.h"
#include "support/recorded_report.h"
#include "support/test_host.h"
#include "support/world_suite.h"

namespace jev {
namespace {

using nlohmann::json;
using test::RecordedReport;
using test::TempDir;

class StageOverlap : public test::WorldSuite {
 protected:
  static void SetUpTestSuite() { openWorld({"1.21.1"}); }

  // An install of 1.21.1 that provisions its Java 21 from the served world,
  // from the upstream hosts alone (so one fault covers a file).
  Result<std::string> install(RecordedReport& report, const std::string& gameDir) {
    StartRequest request;
    request.config.Version = "1.21.1";
    request.config.Loader = "Vanilla";
    request.config.GameDir = gameDir;
    request.config.InstallOnly = true;
    for (const VersionEntry& e : world_->entries())
      if (e.ID == "1.21.1") request.version = e;
    request.java.preferSystem = false;
    request.java.autoDownload = true;
    request.mirror = "official";
    return StartGame(request, report);
  }

  // The served bytes of https://<host><path>.
  std::string served(const std::string& host, const std::string& path) const {
    return test::slurp(world_->root() + "/" + host + path);
  }

  // The path of the Java 21 runtime manifest, as the runtime index names it.
  std::string runtimeManifestPath() const {
    json index = json::parse(test::slurp(world_->fileFor(test::GameWorld::kRuntimeIndexURL)));
    std::string url = index["linux"]["java-runtime-delta"][0]["manifest"]["url"];
    return url.substr(url.find('/', std::string("https://").size()));
  }

  TempDir dir_;
};

// The first library is held at the fake until every asset object and a file
// of the Java runtime have been asked for: a start that ran its stages one
// after another could not get past it.
TEST_F(StageOverlap, AssetsAndJavaArriveWhileALibraryIsServedAndTheLinesKeepTheirOrder) {
  const int objects = world_->assetObjects("1.21.1");
  std::mutex mu;
  std::condition_variable cv;
  std::set<std::string> assetPaths;
  bool javaFile = false, gated = false, overlapped = false;

  fakes_->route("resources.download.minecraft.net", "/[0-9a-f]{2}/[0-9a-f]{40}", [&](const test::FakeRequest& r) {
    {
      std::lock_guard lock(mu);
      assetPaths.insert(r.path);
    }
    cv.notify_all();
    return test::FakeResponse{200, served(r.host, r.path), "application/octet-stream", {}};
  });
  fakes_->route("piston-data.mojang.com", "/v1/objects/[0-9a-f]{40}/(java|libjli\\.so|release)",
                [&](const test::FakeRequest& r) {
                  {
                    std::lock_guard lock(mu);
                    javaFile = true;
                  }
                  cv.notify_all();
                  return test::FakeResponse{200, served(r.host, r.path), "application/octet-stream", {}};
                });
  fakes_->route("libraries.minecraft.net", ".*", [&](const test::FakeRequest& r) {
    std::unique_lock lock(mu);
    if (!gated) {
      gated = true;
      // Bounded only so that a start without overlap fails instead of hanging.
      overlapped = cv.wait_for(lock, std::chrono::seconds(60),
                               [&] { return static_cast<int>(assetPaths.size()) == objects && javaFile; });
    }
    lock.unlock();
    return test::FakeResponse{200, served(r.host, r.path), "application/octet-stream", {}};
  });

  RecordedReport report;
  Result<std::string> result = install(report, dir_ / "game");
  ASSERT_TRUE(result.ok()) << result.error().message() << "\n" << ::testing::PrintToString(report.events());
  EXPECT_TRUE(overlapped) << "assets seen: " << assetPaths.size() << "/" << objects << ", Java file seen: " << javaFile;

  // Statuses as one stage after another.
  EXPECT_EQ(report.all("status"), (std::vector<std::string>{"下载客户端", "下载资源文件", "检查 Java", "安装完成"}));

  // Each stage's lines and progress stay inside its own span, spans in stage order.
  const int librariesStart = report.first("log", "构建 classpath ...");
  const int librariesEnd = report.first("log", "classpath 共 ");
  const int assetsStart = report.first("log", "并发下载资源文件 ...");
  const int assetsEnd = report.first("log", "资源文件下载完成");
  const int javaStart = report.first("status", "检查 Java");
  const int end = report.first("log", "安装完成 ✔ 1.21.1");
  ASSERT_GE(librariesStart, 0);
  EXPECT_LT(librariesStart, report.first("log", "下载 依赖 依赖 "));
  EXPECT_LT(report.first("log", "下载 依赖 依赖 "), librariesEnd);
  EXPECT_LT(librariesEnd, assetsStart);
  EXPECT_LT(assetsStart, report.first("status", "下载资源文件"));
  EXPECT_LT(assetsEnd, report.first("log", "日志配置已就绪: "));
  EXPECT_LT(report.first("log", "日志配置已就绪: "), javaStart);
  EXPECT_LT(javaStart, end);
  EXPECT_EQ(end, static_cast<int>(report.events().size()) - 2);  // then the status "安装完成"

  EXPECT_GT(report.first("progress", "100 依赖 依赖 "), librariesStart);
  for (const auto& [label, from, to] : {std::tuple{std::string(" 依赖 依赖 "), librariesStart, librariesEnd},
                                        std::tuple{std::string(" 资源 "), assetsStart, assetsEnd},
                                        std::tuple{std::string(" Java 21"), javaStart, end}}) {
    std::vector<std::string> e = report.events();
    int seen = 0;
    for (int i = 0; i < static_cast<int>(e.size()); i++) {
      if (e[i].rfind("progress: ", 0) != 0 || e[i].find(label) == std::string::npos) continue;
      ++seen;
      EXPECT_GT(i, from) << e[i];
      EXPECT_LT(i, to) << e[i];
    }
    EXPECT_GT(seen, 0) << label;
  }
  const std::string total = std::to_string(objects);
  EXPECT_GE(report.first("progress", "100 资源 " + total + "/" + total), 0);
  EXPECT_GE(report.first("progress", "100 Java 21"), 0);
}

// One stage fails while the others run beside it: the start ends as a
// failure naming that stage's reason, and the stages after it say nothing.
TEST_F(StageOverlap, AFailureAmongOverlappedStagesEndsTheStartWithItsReason) {
  const std::string asset = test::sha1Hex(test::GameWorld::assetContent("1.21.1", 3));
  const std::string assetPath = "/" + asset.substr(0, 2) + "/" + asset;
  json detail = json::parse(world_->versionJSON("1.21.1"));
  std::string libraryPath;
  for (const json& lib : detail["libraries"]) {
    if (lib.contains("rules")) continue;
    std::string url = lib["downloads"]["artifact"]["url"];
    libraryPath = url.substr(url.find('/', std::string("https://").size()));
    break;
  }
  ASSERT_FALSE(libraryPath.empty());

  struct Case {
    std::string name;
    bool asset, library, java;  // which of them is missing
    std::string ending;         // the start's last line begins so
    std::string why;            // and names this
    std::vector<std::string> statuses;
  };
  const std::vector<std::string> untilAssets{"下载客户端", "下载资源文件"};
  const std::vector<std::string> untilJava{"下载客户端", "下载资源文件", "检查 Java"};
  const std::vector<Case> cases{
      {"asset", true, false, false, "安装未完成，缺少 1 个文件: ", "HTTP 404", untilAssets},
      {"library and asset", true, true, false, "安装未完成，缺少 2 个文件: ", "HTTP 404", untilAssets},
      {"Java", false, false, true, "Java 准备失败: 获取 Java manifest 失败: ", "HTTP 404", untilJava},
      {"asset and Java", true, false, true, "安装未完成，缺少 1 个文件: ", "HTTP 404", untilAssets},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir game;
    fakes_->clearFaults();
    if (c.asset) fakes_->fault("resources.download.minecraft.net", test::Fault::NotFound, assetPath);
    if (c.library) fakes_->fault("libraries.minecraft.net", test::Fault::NotFound, libraryPath);
    if (c.java) fakes_->fault("piston-meta.mojang.com", test::Fault::NotFound, runtimeManifestPath());

    RecordedReport report;
    Result<std::string> result = install(report, game.path());
    std::vector<std::string> logs = report.all("log");
    ASSERT_FALSE(result.ok());
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back().rfind(c.ending, 0), 0u) << logs.back();
    EXPECT_NE(logs.back().find(c.why), std::string::npos) << logs.back();
    EXPECT_EQ(result.error().message(), logs.back());
    EXPECT_EQ(report.all("status"), c.statuses);
    EXPECT_EQ(report.first("log", "安装完成"), -1);
    if (!c.java) {
      EXPECT_EQ(report.first("progress", "100 Java 21"), -1);
    }
    // The failing stage's own line comes where it always did.
    if (c.asset) {
      EXPECT_GT(report.first("log", "部分资源下载失败: "), report.first("log", "classpath 共 "));
    }
    if (c.library) {
      EXPECT_LT(report.first("log", "部分依赖下载失败: "), report.first("log", "并发下载资源文件 ..."));
    }
  }
}

}  // namespace
}  // namespace jev
