/*
 * Plans a version's classpath from its libraries and client JAR, then downloads the planned
 * library tasks in one blocking batch, logging their count and reporting percentage progress.
 */
#include "core/classpath.h"

#include "base/text.h"
#include "core/libraries.h"

namespace jev {

ClasspathResult buildClasspath(const std::vector<Library>& libs, const std::string& clientJar,
                               const std::string& librariesDir, const Downloader& dl, int concurrency,
                               const std::string& label, StartReport& report) {
  LibraryPlan plan = planLibraries(libs, clientJar, librariesDir);
  // The classpath and the missing installer-placed libraries are settled before any download, so
  // they are returned even when the batch fails.
  ClasspathResult out{std::move(plan.classpath), Status(), missingPlacedFiles(plan.placed)};
  if (plan.tasks.empty()) return out;
  report.log(strfmt("下载 %s 依赖 %d 项...", label.c_str(), static_cast<int>(plan.tasks.size())));
  out.status = dl.DownloadBatch(plan.tasks, concurrency, [&](int done, int total, const std::string&) {
    // Here total is never zero, since an empty plan returned above; 3 of 8 gives 37, truncated.
    int pct = static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
    report.progress(pct, strfmt("%s 依赖 %d/%d", label.c_str(), done, total));
  });
  return out;
}

}  // namespace jev
