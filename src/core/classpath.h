// Library downloads of a game start, reported to the player.
#pragma once

#include <string>
#include <vector>

#include "core/download.h"
#include "core/start_report.h"
#include "core/version.h"

namespace jev {

struct ClasspathResult {
  std::vector<std::string> classpath;      // complete even when some downloads failed
  Status status;                           // the batch's error, if any
  std::vector<std::string> missingPlaced;  // installer-placed libraries missing or damaged
};

// Downloads the libraries (and this system's natives JARs) as one batch with
// `concurrency` workers, logging "下载 <label> 依赖 N 项..." and reporting
// progress "<label> 依赖 done/total". Blocks.
ClasspathResult buildClasspath(const std::vector<Library>& libs, const std::string& clientJar,
                               const std::string& librariesDir, const Downloader& dl, int concurrency,
                               const std::string& label, StartReport& report);

}  // namespace jev
