// Exporting an installed version as a Modrinth pack (.mrpack): files whose
// SHA-1 Modrinth knows are listed with their Modrinth addresses, the rest of
// what the player chose travels inside the pack under overrides/.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "core/start_report.h"

namespace jev {

struct ModpackExportInput {
  std::string root;                  // the resolved game directory
  std::string versionID;             // the installed version to export
  std::string dest;                  // where the .mrpack goes: an absolute path
  std::vector<std::string> include;  // files or folders relative to the version folder
};

struct ModpackExported {
  int listed = 0;     // files listed with Modrinth addresses
  int overrides = 0;  // files carried in the pack
};

// Writes the pack (game version and loader from the installed version's
// JSON) with one batched Modrinth lookup for every chosen file. Links and
// paths that leave the version folder are not followed. The pack replaces
// `dest` whole once written. Blocks.
Result<ModpackExported> exportModpack(const ModpackExportInput& in, StartReport& report);

}  // namespace jev
