#include "core/resource.h"

#include <filesystem>
#include <system_error>

#include "core/content.h"
#include "core/fs.h"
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
    size_t slash = fileURL.rfind('/');
    name = slash == std::string::npos ? fileURL : fileURL.substr(slash + 1);
  }
  // Both separators count: a name from the page must not climb out of the folder on any system.
  size_t cut = name.find_last_of("/\\");
  if (cut != std::string::npos) name = name.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return Error("无效的文件名: " + fileName);
  return name;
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
  if (world.empty() || world == "." || world == ".." || world.find_first_of("/\\") != std::string::npos ||
      !std::filesystem::is_directory(joinPath(saves, world), ec))
    return Error("找不到存档: " + world);
  return joinPath(saves, world, "datapacks");
}

}  // namespace jev
