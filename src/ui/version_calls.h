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

}  // namespace jev
