// Bound functions of modpacks: reading a pack for the page to show,
// installing one as a version of its own, exporting a version as a pack.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace jev {

// Answers through `reply` (from a thread of its own): the pack at `source`
// (a local path, or an https address fetched into modpacks/ first and
// checked against `sha1` when given) as JSON
// for the page: format, name, version, gameVersion, loader, loaderVersion,
// files (count), unsupported (count), optional (paths), path (the pack on
// disk), versionName (the id it would be installed as); or {"error": ...}.
void goReadModpack(const std::string& source, const std::string& sha1, std::function<void(std::string)> reply);

// Starts the install of {"job", "source", "sha1", "name", "optional",
// "javaPath"} on a background task; returns "ok". Log, status and progress
// of the job, then onOutcome (kind "modpack", `version` the new version's
// id) and onDone(job).
std::string goInstallModpack(const std::string& configJSON);

// Starts the export of {"job", "version", "path", "include": [paths relative
// to the version folder]} as a .mrpack at `path` (when empty, modpacks/ of
// the game directory, named after the version) on a background task;
// returns "ok". Status and log of the job, then onOutcome (kind "export") and
// onDone(job).
std::string goExportModpack(const std::string& configJSON);

// The packs saved in the game directory's modpacks/ folder, as
// [{"file", "path", "size"}] (see core/modpack_files.h).
std::string goListSavedModpacks();

// One piece of a pack dropped on the window, `base64` its bytes at `offset`,
// saved into modpacks/ (savePackPiece): "" for a piece taken, the pack's path
// after the last one, or an error object.
std::string goSaveModpackPiece(const std::string& name, int64_t offset, const std::string& base64, bool last);

}  // namespace jev
