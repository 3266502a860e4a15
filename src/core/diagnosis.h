// Why a game failed, in the player's words: a table of known causes matched
// against what the game printed, its latest.log, its crash report and the
// mods folder.
#pragma once

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/mods_folder.h"

namespace jev {

// What one failed run left behind.
struct CrashEvidence {
  std::string output;       // what the game printed this run
  std::string latestLog;    // logs/latest.log, when written this run
  std::string crashReport;  // the newest crash report of this run
  std::string loader;       // the version's loader ("Fabric", ..., "Vanilla"; "" unknown)
  std::vector<ModJar> mods;
};

struct Diagnosis {
  std::string cause;               // the table entry's id
  std::string title;               // Chinese, names the mod or the Java version when known
  std::string advice;              // Chinese: what to do
  std::vector<std::string> lines;  // the lines that showed it
  std::string action;              // "javaAuto", "memory", "searchMod", "repair", "driver", "openLog" or ""
  std::string subject;             // the mod id or Java major version the title names, or ""
};

// One known cause. The text patterns are matched line by line; the first
// capture group that matched names the subject (or `subjectOf` derives it).
// A cause found in the mods folder rather than the text has `fromMods`.
struct Cause {
  const char* id;
  std::vector<std::regex> patterns;
  const char* title;         // when the subject is unknown
  const char* subjectTitle;  // with "%s" for the subject; nullptr: always `title`
  const char* advice;
  const char* action;  // "searchMod" without a subject falls back to "openLog"
  std::string (*subjectOf)(const std::string& capture) = nullptr;
  std::vector<std::string> (*fromMods)(const CrashEvidence&) = nullptr;
};

// The causes, in the order they are tried: the first that matches wins.
const std::vector<Cause>& knownCauses();

// The first known cause the evidence shows; else the crash report's own
// description when there is one; else nothing.
std::optional<Diagnosis> diagnose(const CrashEvidence& e);

// At most the last `maxBytes` of the file at `path` ("" when unreadable),
// starting at a line's beginning when cut.
std::string readTail(const std::string& path, size_t maxBytes);

// The evidence a game playing in `gameDir` left since `since`: its
// latest.log and newest crash report (or JVM error file) written since
// then, read by their tails, and its mods folder.
CrashEvidence gatherEvidence(const std::string& gameDir, std::string output, std::string loader,
                             std::filesystem::file_time_type since);

}  // namespace jev
