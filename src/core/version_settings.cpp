/*
 * Reads, checks, stores and applies a version's own launch settings, kept as a JSON file in the
 * version's folder. Loading and decoding run checkVersionSettings just as saving does, so both
 * directions meet the same limits. applyVersionSettings lays the set values over a start
 * configuration, and windowAndServerArgs turns that configuration into game arguments, reusing
 * parseServerAddress from the check.
 */
#include "core/version_settings.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "base/text.h"
#include "core/extra_jvm_args.h"
#include "core/fs.h"
#include "core/installed.h"
#include "core/java.h"
#include "core/json.h"
#include "core/json_fields.h"

namespace jev {
namespace {

constexpr int64_t kMaxMemMB = 1024 * 1024;  // a terabyte
constexpr int64_t kMaxWindowSide = 16384;
constexpr size_t kMaxPathText = 4096;
constexpr size_t kMaxHostText = 253;

// Plain host bytes are ASCII letters, digits, dot, hyphen and underscore; any other byte,
// non-ASCII included, refuses the address.
bool hostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

}  // namespace

Result<ServerAddress> parseServerAddress(const std::string& text) {
  const Error bad("服务器地址格式应为 主机 或 主机:端口: " + text);
  ServerAddress out;
  std::string portText;
  // A bracketed host keeps its brackets, so "[::1]:25566" gives host "[::1]" and port 25566.
  if (startsWith(text, "[")) {
    size_t close = text.find(']');
    if (close == std::string::npos) return bad;
    out.host = text.substr(0, close + 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') return bad;
      portText = text.substr(close + 2);
      if (portText.empty()) return bad;
    }
    for (char c : out.host.substr(1, out.host.size() - 2))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return bad;
  } else {
    // Splits at the first colon: "play.local:25566" gives host "play.local" and port 25566; with
    // no colon the port stays 25565.
    size_t colon = text.find(':');
    out.host = text.substr(0, colon);
    if (colon != std::string::npos) {
      portText = text.substr(colon + 1);
      if (portText.empty()) return bad;
    }
    for (char c : out.host)
      if (!hostChar(c)) return bad;
  }
  // Refuses an empty host such as ":25565", one longer than kMaxHostText (brackets counted), or
  // one starting with '-'.
  if (out.host.empty() || out.host.size() > kMaxHostText || out.host.front() == '-') return bad;
  if (!portText.empty()) {
    // At most five digits, so stoi neither overflows nor throws; "0" and "70000" then fail the
    // range check with its own message.
    if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) return bad;
    out.port = std::stoi(portText);
    if (out.port < 1 || out.port > 65535) return Error("服务器端口应在 1 到 65535 之间: " + portText);
  }
  return out;
}

std::string versionSettingsPath(const std::string& root, const std::string& id) {
  return joinPath(root, "versions", id) + "/jev-version.json";
}

nlohmann::ordered_json versionSettingsJSON(const VersionSettings& v) {
  return {{"minMem", v.MinMem},         {"maxMem", v.MaxMem}, {"java", v.Java},
          {"jvmArgs", v.JvmArgs},       {"width", v.Width},   {"height", v.Height},
          {"fullscreen", v.Fullscreen}, {"server", v.Server}};
}

// Zero memory means unset, so min above max fails only when both are set: 4096 over 2048 fails,
// 4096 with 0 passes.
Status checkVersionSettings(const VersionSettings& v) {
  for (int64_t mem : {v.MinMem, v.MaxMem})
    if (mem < 0 || mem > kMaxMemMB) return Error("内存应在 0 到 1048576 MB 之间");
  if (v.MinMem > 0 && v.MaxMem > 0 && v.MinMem > v.MaxMem) return Error("最小内存不能大于最大内存");
  for (int64_t side : {v.Width, v.Height})
    if (side < 0 || side > kMaxWindowSide) return Error("窗口宽高应在 0 到 16384 之间");
  if (v.Java.size() > kMaxPathText || v.Java.find('\0') != std::string::npos) return Error("Java 路径过长");
  if (auto args = splitExtraJVMArgs(v.JvmArgs); !args) return args.error();
  if (!v.Server.empty()) {
    if (auto server = parseServerAddress(v.Server); !server) return server.error();
  }
  return {};
}

Result<VersionSettings> decodeVersionSettings(std::string_view text) {
  // Parsed without exceptions: malformed text gives a discarded value, which is not an object and
  // gets the same error.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return Error("版本设置格式错误: 应为 JSON 对象");
  VersionSettings v;
  // All eight reads run before any status is looked at; the first failure in this key order is the
  // one reported.
  for (Status st :
       {readField(j, "minMem", v.MinMem), readField(j, "maxMem", v.MaxMem), readField(j, "java", v.Java),
        readField(j, "jvmArgs", v.JvmArgs), readField(j, "width", v.Width), readField(j, "height", v.Height),
        readField(j, "fullscreen", v.Fullscreen), readField(j, "server", v.Server)}) {
    if (!st) return Error::wrap("版本设置格式错误", st.error());
  }
  // Loaded values meet the same limits as saved ones, so an out-of-range file fails to load rather
  // than being clamped.
  if (Status ok = checkVersionSettings(v); !ok) return ok.error();
  return v;
}

Result<VersionSettings> loadVersionSettings(const std::string& root, const std::string& id) {
  if (Status ok = checkFileNameID(id); !ok) return Error::wrap("版本 id 不可用", ok.error());
  const std::string path = versionSettingsPath(root, id);
  std::error_code ec;
  // Only a name that does not exist gives the defaults; anything else there, even a dangling link,
  // goes to readRegularFile and its error is reported.
  if (std::filesystem::symlink_status(toPath(path), ec).type() == std::filesystem::file_type::not_found)
    return VersionSettings{};
  auto text = readRegularFile(path);
  if (!text) return Error::wrap("读取版本设置失败", text.error());
  return decodeVersionSettings(validUTF8(*text));
}

Status saveVersionSettings(const std::string& root, const std::string& id, const VersionSettings& v) {
  if (Status ok = checkFileNameID(id); !ok) return Error::wrap("版本 id 不可用", ok.error());
  if (Status ok = checkVersionSettings(v); !ok) return ok;
  if (!isRegularFile(versionJSONPath(root, id))) return Error("版本未安装: " + id);
  return writeFileAtomic(versionSettingsPath(root, id), jsonWrite(versionSettingsJSON(v), 2));
}

// Width and height apply as a pair: 1280 with height 0 keeps both global values. Fullscreen can
// only be turned on here, since false means unset.
void applyVersionSettings(const VersionSettings& v, startConfig& cfg) {
  if (v.MinMem > 0) cfg.MinMem = v.MinMem;
  if (v.MaxMem > 0) cfg.MaxMem = v.MaxMem;
  if (!v.Java.empty()) cfg.JavaPath = v.Java;
  if (!v.JvmArgs.empty()) cfg.JvmArgs = v.JvmArgs;
  if (v.Width > 0 && v.Height > 0) {
    cfg.Width = v.Width;
    cfg.Height = v.Height;
  }
  if (v.Fullscreen) cfg.Fullscreen = true;
  if (!v.Server.empty()) cfg.Server = v.Server;
}

std::vector<std::string> windowAndServerArgs(const startConfig& cfg, const VersionDetail& d) {
  std::vector<std::string> out;
  if (cfg.Width > 0 && cfg.Height > 0)
    out.insert(out.end(), {"--width", std::to_string(cfg.Width), "--height", std::to_string(cfg.Height)});
  if (cfg.Fullscreen) out.push_back("--fullscreen");
  // An empty server skips the parse; an empty or unparsable one adds no server arguments.
  auto server = cfg.Server.empty() ? Result<ServerAddress>(Error("")) : parseServerAddress(cfg.Server);
  if (!server) return out;
  // Matches the quoted literal in each element's JSON text, so it is found as a plain string or
  // inside a conditional object.
  const bool quickPlay = std::any_of(d.Arguments.Game.begin(), d.Arguments.Game.end(), [](const std::string& el) {
    return el.find("\"--quickPlayMultiplayer\"") != std::string::npos;
  });
  if (quickPlay) {
    // Rejoins host and port, brackets included: "[::1]" and 25566 give "[::1]:25566"; a default
    // 25565 is written too.
    out.insert(out.end(), {"--quickPlayMultiplayer", server->host + ":" + std::to_string(server->port)});
  } else {
    out.insert(out.end(), {"--server", server->host, "--port", std::to_string(server->port)});
  }
  return out;
}

Status checkChosenJava(const std::string& javaPath, int needMajor) {
  if (!isRegularFile(javaPath)) return Error("所选 Java 不存在: " + javaPath, ErrorKind::Other, ErrorCode::JavaMissing);
  // 0 or below means Java 8; a version that cannot be read comes back as major 0 and is refused
  // before the age check.
  const int need = needMajor > 0 ? needMajor : 8;
  const int major = javaMajorVersion(javaPath);
  if (major == 0) return Error("无法识别所选 Java 的版本: " + javaPath);
  if (major < need)
    return Error(strfmt("所选 Java 的版本是 %d，此版本需要 Java %d 或更新的版本: %s", major, need, javaPath.c_str()),
                 ErrorKind::Other, ErrorCode::JavaTooOld);
  return {};
}

}  // namespace jev
