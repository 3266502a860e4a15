/*
 * Opens the log's folder, or the executable's directory when no log path is set.
 */
#include "ui/log_calls.h"

#include "core/fs.h"
#include "core/settings.h"
#include "platform/output.h"
#include "ui/window_calls.h"

namespace jev {

void goOpenLogFolder() {
  std::string log = platform::outputPath();
  goOpenFolder(log.empty() ? exeDir() : dirName(log));
}

}  // namespace jev
