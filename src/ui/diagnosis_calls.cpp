/*
 * Exports a version's diagnostics ZIP and returns its path, or logs the failure and returns an
 * error object.
 */
#include "ui/diagnosis_calls.h"

#include "base/log.h"
#include "core/diagnostics_export.h"
#include "core/fs.h"
#include "core/isolation.h"
#include "platform/output.h"
#include "ui/app_state.h"
#include "ui/host/binding.h"

namespace jev {

std::string goExportDiagnostics(const std::string& id) {
  // Settings the running app holds are preferred; the settings file is the fallback.
  Settings settings = appSettings().value_or(LoadSettings());
  DiagnosticsRequest request{id, settings, platform::outputPath(),
                             joinPath(resolveRootDir(settings.GameDir), "downloads")};
  Result<std::string> saved = exportDiagnostics(request);
  if (!saved) {
    logLine("导出诊断信息失败: " + saved.error().message());
    return errorJSON(Error::wrap("导出诊断信息失败", saved.error()));
  }
  logLine("诊断信息已导出: " + *saved);
  return *saved;
}

}  // namespace jev
