/*
 * Decides where and under what name a community download is saved, and whether its address is
 * accepted. resourceFolder maps a type to a folder name, and resourceTargetDir puts that folder
 * under either the shared game directory or an isolated version's own one. resourceFileName picks
 * and checks the file name, checkResourceAddress gates the URL scheme, and worldDatapacksDir finds
 * a world's datapacks folder.
 */
#include "core/resource.h"

#include <filesystem>
#include <system_error>

#include "core/content.h"
#include "core/file_name.h"
#include "core/fs.h"
#include "core/hash.h"
#include "base/text.h"
#include "core/isolation.h"

namespace jev {

std::string resourceFolder(const std::string& resType) {
  if (resType == "mod") return "mods";
  if (resType == "shader") return "shaderpacks";
  if (resType == "modpack") return "modpacks";
  if (resType == "resourcepack") return "resourcepacks";
  return "downloads";
}

Result<std::string> resourceFileName(const std::string& fileURL, const std::string& fileName) {
  std::string name = fileName;
  if (name.empty()) {
    std::string path = fileURL.substr(0, fileURL.find_first_of("?#"));
    size_t slash = path.rfind('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
  }
  // Refused, never cut down: "a/b.jar" or "own.jar\0.new" must not become
  // another file of the folder.
  if (Status s = checkFileName(name); !s) return s.error();
  return name;
}

Status checkResourceAddress(const std::string& url, const std::string& sha1) {
  std::string scheme = lowerASCII(url.substr(0, url.find("://") + 1));
  if (scheme == "https:") return {};
  // Plain http passes only when a SHA-1 in hex is given, so the file can be checked after
  // download.
  if (scheme == "http:" && isSha1Hex(lowerASCII(sha1))) return {};
  if (scheme == "http:") return Error("拒绝从不加密的 http 地址下载没有校验值的文件: " + url);
  return Error("不支持的下载地址: " + url);
}

std::string resourceTargetDir(const std::string& rootDir, const std::string& resType, const std::string& targetVersion,
                              bool isolate) {
  std::string folder = resourceFolder(resType);
  // Only an installed version's plain id is used, so the page's text never
  // becomes a path; its own JSON is the one file read.
  if (isolate && isInstalledVersionID(rootDir, targetVersion))
    return joinPath(ResolveVersionPaths(rootDir, targetVersion, IsolationEnabled).GameDir, folder);
  return joinPath(rootDir, folder);
}

Result<std::string> worldDatapacksDir(const std::string& rootDir, const std::string& targetVersion, bool isolate,
                                      const std::string& world) {
  Result<ContentPlace> place = contentPlace(rootDir, targetVersion, isolate);
  if (!place) return place.error();
  std::string saves = joinPath(place->gameDir, "saves");
  std::error_code ec;
  // The world name is checked as a file name before it is joined, so a name with a separator never
  // becomes a path; a bad name and a missing world give the same error.
  if (!checkFileName(world) || !std::filesystem::is_directory(toPath(joinPath(saves, world)), ec))
    return Error("找不到存档: " + world);
  return joinPath(saves, world, "datapacks");
}

}  // namespace jev
