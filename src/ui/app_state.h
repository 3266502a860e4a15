// The process-wide state shared by the bound functions and their tasks.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/settings.h"
#include "core/version.h"

namespace jev {

// Every read and write of these fields, and of fields of the referenced
// settings record, happens under `mu`. A published version list is never
// changed in place: replace the pointer.
struct AppState {
  std::mutex mu;
  std::shared_ptr<const std::vector<VersionEntry>> versions = std::make_shared<std::vector<VersionEntry>>();
  std::shared_ptr<Settings> settings;  // absent until goLoadSettings
};

AppState& appState();

// A copy of the settings record in use, if there is one.
std::optional<Settings> appSettings();

// Library download concurrency: the stored setting when at least 1, capped
// at 64; 16 without settings or for a stored value below 1.
int getConcurrency();

}  // namespace jev
