// The words and names this operating system gives the game's files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jev::platform {

// Between the entries of a Java classpath.
extern const char* const kClasspathSeparator;
// Between the directories of the PATH variable.
extern const char kPathListSeparator;
// The system's key in a library's natives map, in "natives-<os>" JAR names
// and in the os.name of a library rule.
extern const char* const kNativesOS;
// The os.arch word of a library rule for this machine ("x86_64", "arm64", ...).
extern const char* const kRulesArch;
// The file name ending of a native library inside a natives JAR.
extern const char* const kNativeLibSuffix;
// The platform key of the game's Java runtime index.
extern const char* const kRuntimePlatform;
// The Java launcher inside a runtime's bin directory.
extern const char* const kJavaExecutable;
// The launcher beside it that the game is started with: its windowless twin
// where the system has one ("javaw.exe"), else kJavaExecutable itself.
extern const char* const kGameJavaExecutable;

// The running kernel's version text, matched by an os.version rule.
std::string osVersion();

// The machine's physical memory in MiB; 0 when it cannot be read.
int64_t totalMemoryMB();

// What tells this machine from others: its installation's machine id, or
// its host name when it has none; "" when neither can be read.
std::string machineID();

// Directories under which system-wide and per-user Java installations live.
std::vector<std::string> javaSearchRoots();

}  // namespace jev::platform
