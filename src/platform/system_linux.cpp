#include "platform/system.h"

#include <cstdlib>
#include <string>

namespace jev::platform {

const char* const kClasspathSeparator = ":";
const char kPathListSeparator = ':';
const char* const kNativesOS = "linux";
const char* const kNativeLibSuffix = ".so";
const char* const kRuntimePlatform = "linux";
const char* const kJavaExecutable = "java";

std::vector<std::string> javaSearchRoots() {
  std::vector<std::string> roots = {"/usr/lib/jvm", "/usr/java", "/opt/java", "/opt/jdk"};
  if (const char* home = std::getenv("HOME"); home && *home) {
    roots.push_back(std::string(home) + "/.sdkman/candidates/java");
    roots.push_back(std::string(home) + "/.jdks");
  }
  return roots;
}

}  // namespace jev::platform
