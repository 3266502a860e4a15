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

struct JavaRuntimeInfo {
  int MajorVersion = 0;  // the version asked for
  std::string Path;      // the java executable
  std::string Source;    // "local", "system" or "Mojang"
};

struct JavaManager {
  std::string RuntimeDir;  // provisioned runtimes live in RuntimeDir/java-<major>
  jev::Downloader Downloader;
  JavaSettings Settings;  // whether a system Java or a download may answer

  // A Java of `majorVersion` (0 means 8): provisioned, installed, or
  // downloaded now. `onProgress` (may be empty) gets the runtime batch's
  // progress as (files done, file count, "Java <major>"). Blocks; runs of one
  // process provisioning at the same time take turns.
  Result<JavaRuntimeInfo> EnsureJava(int majorVersion, const ProgressFunc& onProgress) const;

  // RuntimeDir/java-<major>/bin/java when present.
  std::optional<JavaRuntimeInfo> findLocalJava(int majorVersion) const;

  // Installs the runtime of `majorVersion` from the official index into
  // RuntimeDir/java-<major>, with its executable flags and links.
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
