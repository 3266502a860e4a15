#include "platform/system.h"

#include <cstdlib>
#include <string>

namespace jev::platform {

const char* const kClasspathSeparator = ";";
const char kPathListSeparator = ';';
const char* const kNativesOS = "windows";
const char* const kNativeLibSuffix = ".dll";
const char* const kRuntimePlatform = "windows-x64";
const char* const kJavaExecutable = "java.exe";

std::vector<std::string> javaSearchRoots() {
  auto dir = [](const char* var, const char* fallback) {
    const char* v = std::getenv(var);
    return std::string(v && *v ? v : fallback);
  };
  std::string pf = dir("ProgramFiles", "C:\\Program Files");
  std::string pf86 = dir("ProgramFiles(x86)", "C:\\Program Files (x86)");
  return {pf + "\\Java",      pf86 + "\\Java", pf + "\\Eclipse Adoptium", pf + "\\Microsoft\\jdk",
          pf + "\\Zulu",      pf + "\\BellSoft", pf + "\\Amazon Corretto"};
}

}  // namespace jev::platform
