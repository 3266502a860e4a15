// Bound functions of the community tabs: searches, file lists, descriptions
// and downloads. Each starts a background task, returns "ok" and reports
// through pushed events.
#pragma once

#include <cstdint>
#include <string>

namespace jev {

// onSearchResults(result) or onSearchError(message).
std::string goSearchModrinth(const std::string& query, const std::string& projectType, const std::string& gameVersion,
                             const std::string& loader, int64_t offset, int64_t limit);
std::string goSearchCurseForge(const std::string& query, const std::string& projectType, const std::string& gameVersion,
                               const std::string& loader, int64_t offset, int64_t limit);

// onResourceVersions(list) or onResourceVersionsError(message);
// ids "cf-..." are CurseForge projects.
std::string goGetResourceVersions(const std::string& projectID);
std::string goGetModrinthVersions(const std::string& projectID);

// onTranslateResult(id, result) or onTranslateError(id, message).
std::string goTranslateModrinth(const std::string& projectID);

// Saves the file into the folder of its type (see core/resource.h), checking
// `sha1` when given; a data pack with a `world` goes into that world of the
// target version. For a mod, `requiredJSON` (a JSON array of project ids:
// Modrinth ids or "cf-<id>") names its required dependencies: those the
// target version does not hold are downloaded in the same job, each verified
// by SHA-1 (see core/mod_dependencies.h); the outcome names what was
// downloaded, what was already there and what was not installed and why.
// Log lines, progress under the file name, onOutcome, then onDone(job), or
// onDone() for a page that names no job.
std::string goDownloadResource(const std::string& fileURL, const std::string& fileName, const std::string& resType,
                               const std::string& sha1, const std::string& targetVersion, const std::string& job = "",
                               const std::string& world = "", const std::string& requiredJSON = "");

}  // namespace jev
