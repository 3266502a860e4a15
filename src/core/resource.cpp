#include "core/resource.h"

#include "core/file_name.h"
#include "core/fs.h"
#include "core/installed.h"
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

std::string resourceTargetDir(const std::string& rootDir, const std::string& resType, const std::string& targetVersion,
                              bool isolate) {
  std::string folder = resourceFolder(resType);
  if (isolate && !targetVersion.empty()) {
    // Only an id the listing itself found is used, so the page's text never becomes a path.
    auto installed = ListInstalledVersions(rootDir);
    if (installed) {
      for (const InstalledVersion& v : *installed)
        if (v.ID == targetVersion)
          return joinPath(ResolveVersionPaths(rootDir, v.ID, IsolationEnabled).GameDir, folder);
    }
  }
  return joinPath(rootDir, folder);
}

}  // namespace jev
