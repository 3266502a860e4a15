/*
 * Builds the help-request ZIP. exportDiagnostics first gathers each entry's text: log tails, the
 * newest crash report, the version JSON, a mods listing, machine facts and the settings with
 * tokens cleared. Every entry then passes through redactSecrets, and only after that is the
 * archive written with libzip. redactSecrets replaces the literal account secrets first, then
 * applies redactLine's patterns to lines that carry a token hint.
 */
#include "core/diagnostics_export.h"

#include <zip.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <regex>

#include "base/text.h"
#include "core/diagnosis.h"
#include "core/fs.h"
#include "core/hash.h"
#include "core/installed.h"
#include "core/isolation.h"
#include "core/mods_folder.h"
#include "core/version.h"
#include "platform/file.h"
#include "platform/system.h"

namespace jev {
namespace {

constexpr size_t kLogBytes = 2 * 1024 * 1024;
constexpr size_t kCrashReportBytes = 1024 * 1024;
constexpr const char* kHidden = "<已隐去>";

// Words on the lines that may carry a token; other lines skip the patterns.
constexpr const char* kTokenHints[] = {"ccessToken", "efreshToken", "ccess_token", "efresh_token",
                                       "id_token",   "Bearer",      "eyJ"};

// Each pattern captures the flag or key in $1 and replaces only the value after it. "--accessToken
// abc" becomes "--accessToken <已隐去>". In a quoted JSON field, the opening quote is part of the
// capture and the closing quote stays. Any remaining three-segment eyJ token is replaced whole.
std::string redactLine(const std::string& line) {
  static const std::regex patterns[] = {
      std::regex(R"((--accessToken\s+)\S+)"),
      std::regex(R"re(("?(?:accessToken|refreshToken|access_token|refresh_token|id_token)"?\s*[:=]\s*"?)[^"\s,&}]+)re",
                 std::regex::icase),
      std::regex(R"((Bearer\s+)[\w.~+/=-]+)"),
  };
  static const std::regex jwt(R"(eyJ[\w-]+\.[\w-]+\.[\w-]+)");
  std::string out = line;
  for (const std::regex& p : patterns) out = std::regex_replace(out, p, std::string("$1") + kHidden);
  return std::regex_replace(out, jwt, kHidden);
}

// The newest regular file in `dir` whose name starts with `prefix`, or "".
std::string newestFile(const std::string& dir, std::string_view prefix) {
  // Has no time floor, so the newest report is taken whichever run wrote it; a file whose time
  // cannot be read is skipped.
  std::string best;
  std::filesystem::file_time_type bestTime = std::filesystem::file_time_type::min();
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(toPath(dir), ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec) || !startsWith(pathText(it->path().filename()), prefix)) continue;
    auto t = std::filesystem::last_write_time(it->path(), ec);
    if (!ec && t >= bestTime) {
      bestTime = t;
      best = pathText(it->path());
    }
  }
  return best;
}

// One tab-separated row per jar under a header row; the SHA-1 column is empty when hashing fails.
std::string modsList(const std::string& modsDir) {
  std::string out = "# 文件名\t大小(字节)\tSHA-1\t加载器\t模组 id\n";
  for (const ModJar& jar : readModsFolder(modsDir)) {
    out += strfmt("%s\t%lld\t%s\t%s\t%s\n", jar.file.c_str(), static_cast<long long>(jar.size),
                  sha1OfPath(joinPath(modsDir, jar.file)).value_or("").c_str(), join(jar.kinds, ",").c_str(),
                  join(jar.ids, ",").c_str());
  }
  return out;
}

// Runtime folder names are sorted; a missing runtime folder or an unset JAVA_HOME leaves that
// field empty.
std::string machineFacts(const Settings& s, const std::string& root) {
  std::string out;
  out += strfmt("启动器版本: %s\n", JEV_VERSION);
  out += strfmt("系统: %s %s (%s)\n", platform::kNativesOS, platform::osVersion().c_str(), platform::kRulesArch);
  out += strfmt("物理内存: %lld MB\n", static_cast<long long>(platform::totalMemoryMB()));
  out += strfmt("Java 设置: 自动=%s 优先系统 Java=%s 目录=%s\n", s.AutoJava ? "是" : "否",
                s.PreferSystemJava ? "是" : "否", s.JavaDir.c_str());
  const char* javaHome = std::getenv("JAVA_HOME");
  out += strfmt("JAVA_HOME: %s\n", javaHome ? javaHome : "");
  std::vector<std::string> runtimes;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(toPath(joinPath(root, "runtime")), ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    runtimes.push_back(pathText(it->path().filename()));
  }
  std::sort(runtimes.begin(), runtimes.end());
  out += "已下载的 Java: " + join(runtimes, ", ") + "\n";
  out += strfmt("游戏内存设置: 最大 %lld MB，最小 %lld MB\n", static_cast<long long>(s.DefaultMaxMem),
                static_cast<long long>(s.DefaultMinMem));
  return out;
}

// Local time as year, month, day, hour, minute and second digits, so exports made in different
// seconds get different names.
std::string timeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &now);
#else
  localtime_r(&now, &tm);
#endif
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

}  // namespace

std::string redactSecrets(const std::string& text, const std::vector<std::string>& secrets) {
  std::string out = text;
  for (const std::string& s : secrets) {
    // Secrets shorter than eight characters are not replaced.
    if (s.size() >= 8) out = replaceAll(std::move(out), s, kHidden);
  }
  std::string result;
  result.reserve(out.size());
  size_t start = 0;
  // Splits on '\n' and puts each break back, so the line structure is kept, including a final
  // newline.
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    bool hinted = false;
    for (const char* hint : kTokenHints) hinted = hinted || contains(line, hint);
    result += hinted ? redactLine(line) : line;
    if (end < out.size()) result += '\n';
    start = end + 1;
  }
  return result;
}

Result<std::string> exportDiagnostics(const DiagnosticsRequest& request) {
  const std::string& id = request.versionID;
  // The id goes into paths and into the ZIP's name, so an id that is not a plain file name is
  // refused before anything is read.
  if (Status s = checkFileNameID(id); !s) return Error::wrap("版本 id 不可用", s.error());
  const Settings& settings = request.settings;
  const std::string root = resolveRootDir(settings.GameDir);
  // Where the version plays: its own folder with isolation, else the root.
  const std::string gameDir = settings.DefaultIsolate ? joinPath(root, "versions", id) : root;

  // The shown copy has the secrets cleared, while the list keeps the real values so that
  // redactSecrets can find them inside the logs.
  Settings shown = settings;
  shown.AccessToken.clear();
  shown.RefreshToken.clear();
  shown.UUID.clear();
  const std::vector<std::string> secrets = {settings.AccessToken, settings.RefreshToken, settings.UUID};

  std::vector<std::pair<std::string, std::string>> entries;
  auto add = [&](std::string name, std::string text) {
    entries.emplace_back(std::move(name), redactSecrets(text, secrets));
  };
  add("launcher.log", request.launcherLog.empty() ? "" : readTail(request.launcherLog, kLogBytes));
  add("latest.log", readTail(joinPath(gameDir, "logs", "latest.log"), kLogBytes));
  if (std::string report = newestFile(joinPath(gameDir, "crash-reports"), "crash-"); !report.empty()) {
    add("crash-reports/" + baseName(report), readTail(report, kCrashReportBytes));
  }
  Result<std::string> versionJSON = readRegularFile(versionJSONPath(root, id));
  // An unreadable version JSON is recorded as its error message instead of failing the export.
  add(id + ".json", versionJSON ? *versionJSON : "无法读取: " + versionJSON.error().message() + "\n");
  add("mods.txt", modsList(joinPath(gameDir, "mods")));
  add("machine.txt", machineFacts(settings, root));
  add("settings.json", encodeSettings(shown, 2));

  if (Status s = makeDirs(request.destDir); !s) return Error::wrap("无法创建保存目录", s.error());
  const std::string path = joinPath(request.destDir, "jev-diagnostics-" + id + "-" + timeStamp() + ".zip");
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) return Error(strfmt("无法创建诊断文件 %s（libzip 错误 %d）", path.c_str(), err));
  for (const auto& [name, text] : entries) {
    // The buffer source points at `text` without copying it and is read at zip_close, so `entries`
    // must outlive the archive. A successful add takes ownership of the source; only after a
    // failed add is it freed here.
    zip_source_t* src = zip_source_buffer(za, text.data(), text.size(), 0);
    if (!src || zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      if (src) zip_source_free(src);
      std::string why = zip_strerror(za);
      zip_discard(za);
      return Error("写入诊断文件失败: " + why);
    }
  }
  // A failed zip_close leaves the archive open, so its error is read before zip_discard frees it.
  if (zip_close(za) != 0) {
    std::string why = zip_strerror(za);
    zip_discard(za);
    return Error("写入诊断文件失败: " + why);
  }
  return path;
}

}  // namespace jev
