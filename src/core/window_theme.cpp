/*
 * Keeps the page's light or dark choice as one word in a file under the data directory; reading
 * treats anything but "light", or a missing file, as dark.
 */
#include "core/window_theme.h"

#include "base/text.h"
#include "core/fs.h"
#include "core/settings.h"

namespace jev {

std::string windowThemePath() { return joinPath(dataDir(), "jev-window-theme"); }

bool LoadLightTheme() {
  Result<std::string> text = readRegularFile(windowThemePath());
  return text && trimSpace(*text) == "light";
}

Status SaveLightTheme(bool light) {
  if (LoadLightTheme() == light) return {};  // the page tells it at every start
  if (Status st = writeFileAtomic(windowThemePath(), light ? "light\n" : "dark\n"); !st)
    return Error::wrap("保存窗口主题失败", st.error());
  return {};
}

}  // namespace jev
