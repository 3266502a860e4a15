#include "core/settings.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/defaults.h"
#include "core/fs.h"
#include "core/isolation.h"
#include "core/json.h"
#include "core/json_fields.h"
#include "base/log.h"
#include "base/text.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/secret.h"

namespace jev {
namespace {

// Serialises every read and write of the settings file in this process.
std::mutex fileMu;

// Saves take milliseconds; a part file this old was left by a killed one.
constexpr auto kStalePartAge = std::chrono::minutes(1);

// Far above any real settings file (a few kilobytes with both tokens).
constexpr int64_t kMaxSettingsBytes = 1024 * 1024;

// One entry per field, in file order.
struct Field {
  const char* key;
  std::string Settings::*text = nullptr;
  int64_t Settings::*number = nullptr;
  bool Settings::*flag = nullptr;
};

const Field kFields[] = {
    {"mirror", &Settings::Mirror},
    {"concurrency", nullptr, &Settings::Concurrency},
    {"verifySha1", nullptr, nullptr, &Settings::VerifySha1},
    {"autoFabricAPI", nullptr, nullptr, &Settings::AutoFabricAPI},
    {"autoJava", nullptr, nullptr, &Settings::AutoJava},
    {"preferSystemJava", nullptr, nullptr, &Settings::PreferSystemJava},
    {"javaDir", &Settings::JavaDir},
    {"defaultMaxMem", nullptr, &Settings::DefaultMaxMem},
    {"defaultMinMem", nullptr, &Settings::DefaultMinMem},
    {"gameDir", &Settings::GameDir},
    {"defaultIsolate", nullptr, nullptr, &Settings::DefaultIsolate},
    {"splash", nullptr, nullptr, &Settings::Splash},
    {"tray", nullptr, nullptr, &Settings::Tray},
    {"accountType", &Settings::AccountType},
    {"playerName", &Settings::PlayerName},
    {"uuid", &Settings::UUID},
    {"accessToken", &Settings::AccessToken},
    {"refreshToken", &Settings::RefreshToken},
    {"tokenExpireAt", nullptr, &Settings::TokenExpireAt},
};

Status saveLocked(const Settings& s) {
  Settings stored = s;
  for (std::string* secret : {&stored.AccessToken, &stored.RefreshToken}) {
    auto protectedValue = protectStoredSecret(*secret);
    if (!protectedValue) return protectedValue.error();
    *secret = *protectedValue;
  }
  return writeFileAtomic(settingsPath(), encodeSettings(stored, 2));
}

// Deletes every non-directory whose name ends in ".tmp" under `dir`, links
// not followed. A directory or entry that cannot be read, for whatever
// reason, is passed over and the walk goes on with the next one.
void removePartialDownloads(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code stEc;
    fs::file_status st = it->symlink_status(stEc);
    if (stEc) continue;
    if (fs::is_directory(st)) {
      removePartialDownloads(it->path());
      continue;
    }
    std::string name = pathText(it->path().filename());
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.compare(dot, std::string::npos, ".tmp") == 0) {
      std::error_code rmEc;
      fs::remove(it->path(), rmEc);
    }
  }
}

}  // namespace

Result<std::string> protectStoredSecret(const std::string& clear) {
  if (clear.empty()) return clear;
  auto protectedValue = platform::protectSecret(clear);
  if (!protectedValue) return Error::wrap("保护账号凭据失败", protectedValue.error());
  return *protectedValue;
}

std::string revealStoredSecret(const std::string& stored) {
  if (stored.empty()) return stored;
  auto clear = platform::unprotectSecret(stored);
  if (clear) return *clear;
  return platform::isProtectedForm(stored) ? "" : stored;
}

std::string exeDir() {
  std::string exe = platform::executablePath();
  return exe.empty() ? "." : dirName(exe);
}

std::string dataDir() {
  std::string dir = exeDir();
  bool installed = isRegularFile(joinPath(dir, kInstalledMarker));
  return !installed && platform::isWritableDir(dir) ? dir : platform::userDataDir();
}

std::string DefaultGameDir() { return joinPath(dataDir(), "data"); }

std::string settingsPath() { return joinPath(dataDir(), "jev-launcher.json"); }

Settings DefaultSettings() {
  Settings s;
  s.Mirror = "auto";
  s.Concurrency = kDefaultConcurrency;
  s.VerifySha1 = true;
  s.AutoFabricAPI = true;
  s.AutoJava = true;
  s.PreferSystemJava = true;
  s.JavaDir = "runtime";
  s.DefaultMaxMem = kDefaultMaxMemMB;
  s.DefaultMinMem = kDefaultMinMemMB;
  s.GameDir = kDefaultGameDirSetting;
  s.DefaultIsolate = true;
  s.Splash = true;
  s.Tray = false;
  s.AccountType = "offline";
  s.PlayerName = "Steve";
  return s;
}

std::string encodeSettings(const Settings& s, int indent) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (const Field& f : kFields) {
    if (f.text) j[f.key] = s.*f.text;
    if (f.number) j[f.key] = s.*f.number;
    if (f.flag) j[f.key] = s.*f.flag;
  }
  return jsonWrite(j, indent);
}

Result<Settings> decodeSettings(std::string_view text) {
  // JSON text never holds a raw NUL; the parser would take one for the end
  // and quietly drop whatever follows it.
  if (text.find('\0') != std::string_view::npos) return Error("设置格式错误: 含有 NUL 字节");
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return Error(std::string("设置格式错误: ") + e.what());
  }
  if (!j.is_object()) return Error("设置格式错误: 应为 JSON 对象");
  Settings s;
  for (const Field& f : kFields) {
    Status st = f.text     ? readField(j, f.key, s.*f.text)
                : f.number ? readField(j, f.key, s.*f.number)
                           : readField(j, f.key, s.*f.flag);
    if (!st) return Error::wrap("设置格式错误", st.error());
  }
  return s;
}

Settings LoadSettings() {
  std::lock_guard lock(fileMu);
  std::string path = settingsPath();
  // A settings file is a few kilobytes; one grown huge (a service's answer
  // stored in it) would stall every start, so it is set aside, kept for a
  // look, and the launcher starts with defaults.
  if (auto stamp = platform::fileStamp(path); stamp && stamp->size > kMaxSettingsBytes) {
    std::string aside = path + ".too-large";
    if (platform::renameFile(path, aside)) logLine("设置文件过大，已移到 " + aside + " 并使用默认设置");
  }
  auto text = readRegularFile(path);
  if (!text) {
    Settings d = DefaultSettings();
    std::error_code ec;
    if (std::filesystem::symlink_status(toPath(path), ec).type() == std::filesystem::file_type::not_found)
      (void)saveLocked(d);
    return d;  // an existing file we cannot read, or no regular file, is left alone
  }
  // Damaged text in one value must not cost the whole record (and with it
  // the account at the next save): such bytes read as U+FFFD.
  auto decoded = decodeSettings(validUTF8(*text));
  if (!decoded) return DefaultSettings();  // corrupt: the file stays as it is
  Settings s = *decoded;
  s.AccessToken = revealStoredSecret(s.AccessToken);
  s.RefreshToken = revealStoredSecret(s.RefreshToken);
  // The default kept as an absolute path (as earlier releases stored it)
  // would tie a portable folder to where it first ran.
  if (s.GameDir.empty() || s.GameDir == ".minecraft" || s.GameDir == DefaultGameDir()) {
    s.GameDir = kDefaultGameDirSetting;
    (void)saveLocked(s);
  }
  return s;
}

Status SaveSettings(const Settings& s) {
  std::lock_guard lock(fileMu);
  return saveLocked(s);
}

Status ClearCache(const std::string& gameDir) {
  namespace fs = std::filesystem;
  const fs::path defaultDir = toPath(DefaultGameDir());
  removePartialDownloads(defaultDir);
  const fs::path root = toPath(resolveRootDir(gameDir));
  std::error_code ec;
  if (fs::equivalent(root, defaultDir, ec)) return {};
  for (const char* sub : {"versions", "libraries", "assets", "runtime", "mods", "resourcepacks", "shaderpacks",
                          "modpacks", "downloads"}) {
    removePartialDownloads(root / sub);
  }
  return {};
}

void removeStaleSettingsParts() {
  namespace fs = std::filesystem;
  const std::string prefix = baseName(settingsPath()) + ".";
  const auto now = fs::file_time_type::clock::now();
  std::error_code ec;
  for (fs::directory_iterator it(toPath(exeDir()), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = pathText(it->path().filename());
    if (!startsWith(name, prefix) || !endsWith(name, ".part")) continue;
    // A young one may belong to another launcher saving right now.
    std::error_code tEc;
    auto written = fs::last_write_time(it->path(), tEc);
    if (tEc || now - written < kStalePartAge) continue;
    if (Status s = platform::removeFile(pathText(it->path())); s) logLine("已删除中断保存留下的文件: " + name);
  }
}

}  // namespace jev
