/*
 * Resolves a runtime directory: an empty javaDir means gameRoot/runtime, an absolute one is
 * cleaned, others join gameRoot.
 */
#include "core/java_settings.h"

#include "core/fs.h"

namespace jev {

std::string runtimeDirFor(const std::string& gameRoot, const std::string& javaDir) {
  if (javaDir.empty()) return joinPath(gameRoot, "runtime");
  if (isAbsolutePath(javaDir)) return cleanPath(javaDir);
  return joinPath(gameRoot, javaDir);
}

}  // namespace jev
