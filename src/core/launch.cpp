#include "core/launch.h"

#include <nlohmann/json.hpp>
#include <cctype>
#include <filesystem>
#include <utility>

#include "base/log.h"
#include "core/fs.h"
#include "core/jvm_args.h"
#include "core/natives.h"
#include "core/options.h"
#include "base/text.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/system.h"

namespace jev {

std::vector<std::string> buildGameArgs(const VersionDetail& d) {
  std::vector<std::string> out;
  if (!d.MinecraftArguments.empty()) {
    const std::string& s = d.MinecraftArguments;
    size_t i = 0;
    while (i < s.size()) {
      while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
      size_t j = i;
      while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
      if (j > i) out.push_back(s.substr(i, j - i));
      i = j;
    }
    return out;
  }
  // Elements are held as JSON texts; only plain strings are arguments.
  for (const std::string& el : d.Arguments.Game) {
    if (el.empty() || el.front() != '"') continue;
    try {
      out.push_back(nlohmann::json::parse(el).get<std::string>());
    } catch (const std::exception&) {
      // not a string after all: dropped like any other non-text element
    }
  }
  return out;
}

namespace {

// The launcher holds neither a client id nor an Xbox user id for an account;
// the game takes any value for both.
constexpr const char* kUnknownAccountValue = "0";

// The session text of old versions: the Microsoft account's token and UUID,
// any harmless value offline.
std::string authSession(const LaunchOptions& opt) {
  if (opt.UserType == "msa") return "token:" + opt.AccessToken + ":" + opt.UUID;
  return "0";
}

}  // namespace

std::string fillPlaceholders(const std::string& arg, const LaunchOptions& opt) {
  const std::string versionType = opt.VersionDetail ? opt.VersionDetail->Type : std::string();
  const std::string gameAssets = opt.GameAssetsDir.empty() ? opt.AssetsDir : opt.GameAssetsDir;
  const std::vector<std::pair<std::string_view, std::string>> table = {
      {"${auth_player_name}", opt.PlayerName},   {"${version_name}", opt.VersionName},
      {"${game_directory}", opt.GameDir},        {"${assets_root}", opt.AssetsDir},
      {"${assets_index_name}", opt.AssetIndex},  {"${auth_uuid}", opt.UUID},
      {"${auth_access_token}", opt.AccessToken}, {"${user_type}", opt.UserType},
      {"${version_type}", versionType},          {"${user_properties}", "{}"},
      {"${natives_directory}", opt.NativesDir},  {"${launcher_name}", "JEV Launcher"},
      {"${launcher_version}", JEV_VERSION},      {"${classpath}", join(opt.Classpath, platform::kClasspathSeparator)},
      {"${auth_session}", authSession(opt)},     {"${game_assets}", gameAssets},
      {"${clientid}", kUnknownAccountValue},     {"${auth_xuid}", kUnknownAccountValue},
  };
  return substituteOnce(arg, table);
}

std::vector<std::string> launchArguments(const LaunchOptions& opt) {
  std::vector<std::string> args;
  if (opt.MaxMemoryMB > 0) args.push_back(strfmt("-Xmx%lldm", static_cast<long long>(opt.MaxMemoryMB)));
  if (opt.MinMemoryMB > 0) args.push_back(strfmt("-Xms%lldm", static_cast<long long>(opt.MinMemoryMB)));
  for (const char* flag : {"-Dfile.encoding=UTF-8", "-Dsun.jnu.encoding=UTF-8", "-Dsun.stdout.encoding=UTF-8",
                           "-Dsun.stderr.encoding=UTF-8", "-Dstdout.encoding=UTF-8", "-Dstderr.encoding=UTF-8"}) {
    args.emplace_back(flag);
  }
  args.push_back("-Djava.library.path=" + opt.NativesDir);
  for (std::string& a : versionJVMArgs(opt)) args.push_back(std::move(a));
  for (const std::string& a : opt.ExtraJVMArgs) args.push_back(a);
  if (!opt.LoggingArgument.empty()) args.push_back(opt.LoggingArgument);
  args.emplace_back("-cp");
  args.push_back(join(opt.Classpath, platform::kClasspathSeparator));
  args.push_back(opt.VersionDetail ? opt.VersionDetail->MainClass : std::string());
  for (const std::string& a : opt.GameArgs) args.push_back(fillPlaceholders(a, opt));
  return args;
}

namespace {

// The launch as the game sees it: its paths in this system's own form, and
// started by the windowless Java beside the console one where the runtime
// has both (javaw.exe on Windows).
LaunchOptions forThisSystem(LaunchOptions opt) {
  // std::filesystem: a configured path may use either separator on Windows.
  std::filesystem::path java = toPath(opt.JavaPath);
  if (std::string_view(platform::kGameJavaExecutable) != platform::kJavaExecutable && isAbsolutePath(opt.JavaPath) &&
      java.filename() == platform::kJavaExecutable) {
    std::string windowless = pathText(java.parent_path() / platform::kGameJavaExecutable);
    if (isRegularFile(windowless)) opt.JavaPath = windowless;
  }
  for (std::string* path : {&opt.GameDir, &opt.NativesDir, &opt.VersionDir, &opt.LibrariesDir, &opt.AssetsDir,
                            &opt.GameAssetsDir, &opt.JavaPath})
    *path = platform::nativePath(*path);
  for (std::string& entry : opt.Classpath) entry = platform::nativePath(entry);
  return opt;
}

}  // namespace

Result<platform::Child> BuildAndLaunch(const LaunchOptions& opt) {
  if (!opt.GameDir.empty()) (void)ApplyDefaultOptions(opt.GameDir);
  if (!opt.VersionDir.empty() && opt.VersionDir != opt.GameDir) (void)ApplyDefaultOptions(opt.VersionDir);

  if (Status s = extractNatives(opt.VersionDetail.get(), opt.LibrariesDir, opt.NativesDir); !s) {
    logLine("解压 natives 失败: " + s.error().message());
  }
  LaunchOptions game = forThisSystem(opt);
  return platform::spawnWatched(game.JavaPath, launchArguments(game), game.GameDir);
}

}  // namespace jev
