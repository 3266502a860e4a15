// Java runtimes for the game and the loader installers: one provisioned
// earlier, else one installed on the machine, else one downloaded from the
// game's official runtime index.
#pragma once

#include <optional>
#include <string>

#include "core/download.h"
#include "core/java_settings.h"
#include "base/error.h"

namespace jev {

// Written into a provisioned runtime's directory last, once every file of its
// manifest is in place and verified: a runtime without it is not used.
inline constexpr const char* kRuntimeCompleteFile = ".jev-runtime-complete";

struct JavaRuntimeInfo {
  int MajorVersion = 0;  // the version asked for
  std::string Path;      // the java executable
  std::string Source;    // "local", "system" or "Mojang"
};

struct JavaManager {
  std::string RuntimeDir;  // provisioned runtimes live in RuntimeDir/java-<major>
  jev::Downloader Downloader;
  JavaSettings Settings;  // whether a system Java or a download may answer

  // A Java of `majorVersion` (0 means 8): provisioned and complete, else an
  // interrupted provisioning finished now, else installed on the machine, else
  // downloaded now. `onProgress` (may be empty) gets the runtime batch's
  // progress as (files done, file count, "Java <major>"). Blocks; runs of one
  // process provisioning at the same time take turns (the search of the
  // machine, which runs programs, is not part of a turn).
  Result<JavaRuntimeInfo> EnsureJava(int majorVersion, const ProgressFunc& onProgress) const;

  // RuntimeDir/java-<major>/bin/java when present and the runtime is marked complete.
  std::optional<JavaRuntimeInfo> findLocalJava(int majorVersion) const;

  // Installs (or repairs) the runtime of `majorVersion` from the official
  // index into RuntimeDir/java-<major>, with its executable flags and links,
  // and marks it complete when every file is in place. Nothing is written
  // outside that directory: no entry is created through a link.
  Result<JavaRuntimeInfo> downloadJava(int majorVersion, const ProgressFunc& onProgress) const;
};

JavaManager NewJavaManager(const std::string& runtimeDir, const Downloader& dl);

// The runtime-index component for a major version when no entry's version
// name matches it: "" when there is none.
std::string javaRuntimeForVersion(int majorVersion);

// Whether a runtime link at `linkPath` (relative to the runtime directory,
// "/"-separated) pointing at `target` stays inside the runtime directory.
bool runtimeLinkInside(const std::string& linkPath, const std::string& target);

}  // namespace jev
