// Bound functions of the game versions: the manifest and the installed list.
#pragma once

#include <string>

namespace jev {

// Starts the manifest fetch task and returns "ok". The task replaces the
// stored version list as a whole and pushes onVersions with the list,
// or onVersionsError with the error's text, leaving the old list.
std::string goFetchVersions();

// The installed versions of the game directory in use, as JSON text: an
// array, "[]" without a versions directory, null when it lists nothing, or the
// error object.
std::string goListInstalledVersions();

// Deletes the installed version `id` of the game directory in use (see
// RemoveVersion): "ok", or the error object with the reason in Chinese.
// Blocks until the files are gone.
std::string goDeleteVersion(const std::string& id);

// Opens the folder of the installed version `id` on the desktop: "ok", or the
// error object when there is no such version or no opener could start.
std::string goOpenVersionFolder(const std::string& id);

}  // namespace jev
