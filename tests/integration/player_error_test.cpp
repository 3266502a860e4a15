// Each failure a player can meet, made for real against the fakes (or the
// file seam's fault hook), told as its sentence, with the detail cleaned.
#include "core/player_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "core/curseforge.h"
#include "core/download.h"
#include "core/fs.h"
#include "core/http.h"
#include "core/version_settings.h"
#include "fakes/community_fakes.h"
#include "fakes/fake_services.h"
#include "platform/file.h"
#include "support/net_helpers.h"
#include "support/pauses.h"
#include "support/scoped_env.h"
#include "support/test_host.h"
#include "support/scoped_fault_hook.h"

namespace jev {
namespace {

using platform::FileOp;
using test::FakeRequest;
using test::FakeResponse;
using test::FakeServices;
using test::Fault;

// The CurseForge mirror host; a refusal or fault here makes SearchCurseForge fail.
const std::string kMCIM = "mod.mcimirror.top";
const std::string kCDN = "cdn.modrinth.com";
const std::string kFile = "/data/x/versions/1/x.jar";
// A CDN file that only this one host serves, so one fault on it fails the whole download.
const std::string kFileURL = "https://" + kCDN + kFile;
// A library, which the mirrors serve too.
const std::string kLibHost = "libraries.minecraft.net";
// The library is also served by each mirror under /maven + this path, so a failure only shows when
// every source fails.
const std::string kLibPath = "/com/x/y/1/y-1.jar";
const std::string kLibURL = "https://" + kLibHost + kLibPath;
// Markup that the told detail must drop; each case checks that the detail has no '<'.
const std::string kErrorPage =
    "<!DOCTYPE html>\n<html><head><title>503 Service Unavailable</title></head>"
    "<body><h1>Service Unavailable</h1></body></html>";

// A download into `dir`, as a resource or library download does it.
Status downloadFile(const test::TempDir& dir, const std::string& url, const std::string& sha1 = "") {
  // The downloader's Pause comes from a test Pauses object in place of its own. The file goes to
  // dir/files/x.jar, and an empty sha1 passes no hash to Download.
  test::Pauses pauses;
  Downloader d = NewDownloader();
  d.Pause = pauses.func();
  return d.Download(url, dir / "files/x.jar", sha1);
}

// The library's upstream and every mirror fail the same way.
void faultEverySource(FakeServices& f, Fault fault) {
  f.fault(kLibHost, fault);
  // mirrorHost(0) to mirrorHost(2) are the three mirrors the loop in the test serves the library
  // from.
  for (int i = 0; i < 3; i++) f.fault(test::mirrorHost(i), fault);
}

FakeResponse page(int status, const std::string& body) {
  FakeResponse r;
  r.status = status;
  r.body = body;
  r.contentType = "text/html";
  return r;
}

// Each case gets fresh fakes and a fresh temp folder, so no fault carries over to the next case.
// The resulting error must have the expected code, a message that starts with the given sentence,
// the given retry flag, and a detail containing the given text with no markup.
TEST(PlayerError, EachFailureIsToldWhatToDo) {
  const std::string bytes = test::randomBytes(4000, 7);
  struct Case {
    const char* name;
    std::function<Status(FakeServices&, const test::TempDir&)> fail;
    ErrorCode code;
    const char* sentenceStart;
    bool retry;
    const char* inDetail;
  };
  const Case cases[] = {
      {"a refused port",
       [](FakeServices& f, const test::TempDir&) {
         f.fault(kMCIM, Fault::Refuse);
         // Only the status matters; the search arguments are empty or zero.
         return SearchCurseForge("", "", "", 0, 0, 20).status();
       },
       ErrorCode::ConnectionRefused, "无法连接到服务器：", true,
       "请求 CurseForge (MCIM) 失败: GET https://mod.mcimirror.top/"},
      {"a 503 error page from the community service",
       [](FakeServices& f, const test::TempDir&) {
         f.fault(kMCIM, Fault::Unavailable);
         return SearchCurseForge("", "", "", 0, 0, 20).status();
       },
       ErrorCode::ServerError, "下载源暂时不可用（服务器出错）：", true, "CurseForge (MCIM) 返回 503"},
      {"a 403 error page",
       [](FakeServices& f, const test::TempDir&) {
         f.route(kMCIM, "/curseforge/v1/mods/search", [](const FakeRequest&) { return page(403, kErrorPage); });
         return SearchCurseForge("", "", "", 0, 0, 20).status();
       },
       ErrorCode::ErrorPage, "服务返回了错误页面而不是数据", true, "CurseForge (MCIM) 返回 403"},
      {"a 404 on every source",
       [](FakeServices& f, const test::TempDir& dir) {
         faultEverySource(f, Fault::NotFound);
         return downloadFile(dir, kLibURL);
       },
       ErrorCode::NotFound, "下载源上找不到需要的文件：", true, "HTTP 404: https://"},
      {"a server error on every source",
       [](FakeServices& f, const test::TempDir& dir) {
         faultEverySource(f, Fault::BadGateway);
         return downloadFile(dir, kLibURL);
       },
       ErrorCode::ServerError, "下载源暂时不可用（服务器出错）：", true, "HTTP 502: https://"},
      {"a body that stops coming",
       [](FakeServices& f, const test::TempDir& dir) {
         // The body stalls for 3 seconds while JEV_NO_DATA_MS allows 300 ms without data, so the
         // download times out first; 300 ms shows in the detail as 0.3 秒.
         f.setStallSeconds(3);
         f.fault(kCDN, Fault::StallBody);
         test::ScopedEnv limit("JEV_NO_DATA_MS", "300");
         return downloadFile(dir, kFileURL);
       },
       ErrorCode::Timeout, "服务器长时间没有响应：", true, "超过 0.3 秒未收到数据"},
      {"a full disk",
       [](FakeServices&, const test::TempDir& dir) {
         // Every write fails with ENOSPC and other operations succeed; the hook is undone when the
         // lambda returns.
         test::ScopedFaultHook full([](FileOp op, const std::string&) { return op == FileOp::Write ? ENOSPC : 0; });
         return downloadFile(dir, kFileURL);
       },
       ErrorCode::DiskFull, "磁盘空间不足：", false, "No space left on device"},
      {"a folder that may not be written",
       [](FakeServices&, const test::TempDir& dir) {
         // Opening a file fails with EACCES, so the file is never written at all.
         test::ScopedFaultHook denied([](FileOp op, const std::string&) { return op == FileOp::Open ? EACCES : 0; });
         return downloadFile(dir, kFileURL);
       },
       ErrorCode::PermissionDenied, "没有权限写入文件：", false, "Permission denied"},
      {"bytes that fail their hash everywhere",
       [&bytes](FakeServices& f, const test::TempDir& dir) {
         faultEverySource(f, Fault::WrongBytes);
         // The expected SHA-1 is that of the real bytes, while every source sends other bytes, so
         // the retries cannot help.
         return downloadFile(dir, kLibURL, test::sha1Hex(bytes));
       },
       ErrorCode::Verification, "文件校验失败", false, "SHA1 校验失败"},
      {"a chosen Java that is not there",
       [](FakeServices&, const test::TempDir& dir) { return checkChosenJava(dir / "none/bin/java", 17); },
       ErrorCode::JavaMissing, "找不到可用的 Java：", false, "所选 Java 不存在"},
      {"a chosen Java too old",
       [](FakeServices&, const test::TempDir& dir) {
         // A fake Java home: an empty java file and a release file whose JAVA_VERSION 1.8.0_402 is
         // read as version 8, below the 17 that is required.
         const std::string home = dir / "jdk8";
         test::spit(home + "/bin/java", "");
         test::spit(home + "/release", "JAVA_VERSION=\"1.8.0_402\"\n");
         return checkChosenJava(home + "/bin/java", 17);
       },
       ErrorCode::JavaTooOld, "所选的 Java 版本过低：", false, "所选 Java 的版本是 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServices fakes;
    test::CommunityCatalog catalog = test::sampleCatalog();
    test::serveCommunity(fakes, catalog);
    fakes.serve(kCDN, kFile, bytes);
    fakes.serve(kLibHost, kLibPath, bytes);
    for (int i = 0; i < 3; i++) fakes.serve(test::mirrorHost(i), "/maven" + kLibPath, bytes);
    test::TempDir dir;
    Status failed = c.fail(fakes, dir);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code(), c.code) << failed.error().message();
    PlayerError told = playerError(failed.error());
    // rfind with position 0 is a starts-with test.
    EXPECT_EQ(told.message.rfind(c.sentenceStart, 0), 0u) << told.message;
    EXPECT_EQ(told.retry, c.retry);
    EXPECT_NE(told.detail.find(c.inDetail), std::string::npos) << told.detail;
    EXPECT_EQ(told.detail.find('<'), std::string::npos) << told.detail;
  }
}

// Repeated wrappers fold into one; distinct wrappers join with ": ". In "安装未完成：安装未完成：缺少 2 个文件" the
// repeat is dropped and the full-width colon becomes ": ". Markup is cut off together with
// everything after it, and plain system errors pass through unchanged.
TEST(PlayerError, TheDetailDropsMarkupAndRepeats) {
  struct Case {
    Error error;
    const char* detail;
  };
  const Case cases[] = {
      {Error::wrap("下载失败", Error::wrap("下载失败", Error("HTTP 503: https://a/b"))),
       "下载失败: HTTP 503: https://a/b"},
      {Error::wrap("下载失败", Error::wrap("下载失败 https://a/b", Error("SHA1 校验失败"))),
       "下载失败 https://a/b: SHA1 校验失败"},
      {Error("安装未完成：安装未完成：缺少 2 个文件"), "安装未完成: 缺少 2 个文件"},
      {Error("CurseForge (MCIM) 返回 502: <html><body>Bad Gateway</body></html>"), "CurseForge (MCIM) 返回 502"},
      {Error("HTTP 500: https://x/<!DOCTYPE html>"), "HTTP 500: https://x/"},
      {Error("open /a/b: No such file or directory"), "open /a/b: No such file or directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(playerError(c.error).detail, c.detail) << c.error.message();
}

// Without a code, the error's own first line is shown, unless its kind is Transient (network
// sentence, retry true) or LocalFile (file sentence, retry false).
TEST(PlayerError, AnErrorWithoutCodeIsToldInItsOwnWordsOrByItsKind) {
  struct Case {
    Error error;
    const char* message;
    bool retry;
  };
  const Case cases[] = {
      {Error("找不到版本: 1.99"), "找不到版本: 1.99", false},
      {Error::wrap("部分文件下载失败", Error("GET https://x: 连接被重置", ErrorKind::Transient)),
       "网络请求失败：请检查网络后重试，或在设置中换一个下载源。", true},
      {Error::wrap("整合包安装失败", Error("rename a b: busy", ErrorKind::LocalFile)),
       "读写文件失败：请检查游戏目录所在的磁盘和文件夹权限，然后再试。", false},
      {Error("first line\nsecond"), "first line", false},
  };
  for (const Case& c : cases) {
    PlayerError told = playerError(c.error);
    EXPECT_EQ(told.message, c.message);
    EXPECT_EQ(told.retry, c.retry);
  }
}

}  // namespace
}  // namespace jev
