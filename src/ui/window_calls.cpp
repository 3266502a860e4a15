#include "ui/window_calls.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/fs.h"
#include "core/isolation.h"
#include "core/json.h"
#include "base/log.h"
#include "base/text.h"
#include "platform/open.h"
#include "core/settings.h"
#include "ui/app_state.h"
#include "ui/host/host.h"
#include "ui/host/window_size.h"

namespace jev {
namespace {

bool isWebAddress(std::string_view s) { return startsWith(s, "http://") || startsWith(s, "https://"); }

// Opens a web address; the outcome is logged, never reported to the page.
void openAddress(const std::string& url, bool logFailure) {
  if (!isWebAddress(url)) {
    logLine("打开 URL 失败: 只能打开 http:// 或 https:// 地址，已忽略 " + jsonString(url));
    return;
  }
  Status st = platform::openWithDesktop(url);
  if (!st && logFailure) logLine("打开 URL 失败: " + st.error().message());
}

// Whether `a` is `root` or lies below it, links resolved as far as they exist.
bool within(const std::string& root, const std::string& a) {
  std::error_code ec;
  std::filesystem::path r = std::filesystem::weakly_canonical(toPath(absolutePath(root)), ec);
  if (ec) return false;
  std::filesystem::path p = std::filesystem::weakly_canonical(toPath(a), ec);
  if (ec) return false;
  std::string rel = pathText(p.lexically_relative(r));
  return rel == "." || staysInside(rel);
}

bool insideLauncherFolders(const std::string& dir) {
  std::vector<std::string> roots = {exeDir(), DefaultGameDir()};
  if (std::optional<Settings> s = appSettings(); s && !s->GameDir.empty()) roots.push_back(s->GameDir);
  for (const std::string& root : roots) {
    if (within(root, dir)) return true;
  }
  return false;
}

}  // namespace

void goClose(Host& host) { host.close(); }
void goMinimize(Host& host) { host.minimize(); }
void goMaximize(Host& host) { host.toggleMaximize(); }
void goStartDrag(Host& host) { host.startDrag(); }

void goStartResize(Host& host, int64_t edge) {
  logLine(strfmt("goStartResize called with edge=%lld", static_cast<long long>(edge)));
  if (!edgeForHitTest(edge)) {
    logLine(strfmt("goStartResize: 未知的边缘代码 %lld，已忽略", static_cast<long long>(edge)));
    return;
  }
  host.startResize(static_cast<int>(edge));
}

void goOpenURL(const std::string& url) { openAddress(url, true); }

std::string goPickFile(Host& host, const std::string& filterJSON) {
  auto filter = nlohmann::json::parse(filterJSON, nullptr, false);
  std::string label = "文件";
  std::vector<std::string> patterns;
  if (filter.is_object()) {
    if (filter.contains("label") && filter["label"].is_string()) label = filter["label"].get<std::string>();
    if (filter.contains("extensions") && filter["extensions"].is_array())
      for (const auto& e : filter["extensions"]) {
        std::string ext = e.is_string() ? e.get<std::string>() : "";
        bool plain = !ext.empty() && std::all_of(ext.begin(), ext.end(), [](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) != 0;
        });
        if (plain) patterns.push_back("*." + ext);
      }
  }
  return host.pickFile(label, patterns);
}

void goOpenFolder(const std::string& path) {
  if (isURL(path)) {
    openAddress(path, false);
    return;
  }
  // A relative folder is one of the settings' (the default game directory
  // "data"), under the launcher's data folder as the launcher reads them.
  std::string dir = isAbsolutePath(path) ? path : resolveRootDir(path);
  // The page names folders of the game or of the launcher; anything else it
  // names is neither created nor opened.
  if (!insideLauncherFolders(dir)) {
    logLine("打开文件夹失败: 只能打开游戏目录或启动器目录中的文件夹，已忽略 " + jsonString(dir));
    return;
  }
  (void)makeDirs(dir);
  std::error_code ec;
  if (!std::filesystem::is_directory(toPath(dir), ec)) {
    logLine("打开文件夹失败: 不是文件夹，已忽略 " + jsonString(dir));
    return;
  }
  (void)platform::openWithDesktop(dir);
}

bool isURL(std::string_view s) {
  return startsWith(s, "http://") || startsWith(s, "https://") || startsWith(s, "ftp://");
}

}  // namespace jev
