// Bound functions of a version's content panel: its mods, packs and worlds,
// switching mods off and on, deleting, and mod updates.
#pragma once

#include <functional>
#include <string>

namespace jev {

// Answers (from a task of its own: every mod JAR is read) the listing of
// core/content.h as JSON, or an error object.
void goListContent(const std::string& versionID, std::function<void(std::string)> reply);

// "ok" or an error object.
std::string goSetModEnabled(const std::string& versionID, const std::string& file, bool enabled);
// kind: "mods", "resourcepacks", "shaderpacks", or "datapacks" with file "<world folder>/<pack>".
std::string goDeleteContent(const std::string& versionID, const std::string& kind, const std::string& file);

// configJSON {"job", "version"}: one batched lookup in a task of its own,
// answered by onModUpdates(job, updates) and then onDone(job).
std::string goCheckModUpdates(const std::string& configJSON);
// configJSON {"job", "version", "files": [mod file names]}: those mods that
// have a newer file are replaced by it; onOutcome and onDone(job) at the end.
std::string goUpdateMods(const std::string& configJSON);

}  // namespace jev
