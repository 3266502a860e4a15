// The GTK window host with a page that starts a move on a mouse press in its
// middle and a resize on its top-left and bottom-right corners, as the
// launcher's title bar and resize zones do. Prints READY once the page has
// loaded; mouse_check.sh then drags with real pointer events and measures.
#include <cstdio>
#include <string>

#include "check_window.h"
#include "platform/paths.h"
#include "ui/host/page_file.h"

namespace {

const char* const kPage = R"PAGE(<!doctype html>
<html><head><meta charset="utf-8"><title>mouse check</title></head>
<body style="margin:0;height:100vh;background:#16202c">
<div id="nw" style="position:fixed;left:0;top:0;width:40px;height:40px;background:#c33"></div>
<div id="se" style="position:fixed;right:0;bottom:0;width:40px;height:40px;background:#3c3"></div>
<script>
document.addEventListener('mousedown', function (e) {
  e.preventDefault();
  if (e.target.id === 'nw') goStartResize(13);
  else if (e.target.id === 'se') goStartResize(17);
  else goStartDrag();
});
window.addEventListener('load', function () { testReady(); });
</script></body></html>
)PAGE";

}  // namespace

int main() {
  CheckWindow window("JEV mouse check");
  if (!window.host) return 2;
  jev::Host& host = *window.host;
  host.bind({"testReady", {}, [](const std::vector<jev::Arg>&) -> std::optional<std::string> {
               std::printf("READY\n");
               std::fflush(stdout);
               return std::nullopt;
             }});
  std::string path = jev::writePageFile(jev::platform::tempDir(), kPage);
  if (path.empty()) return 1;
  host.navigate(jev::fileURL(path));
  host.run();
  window.close();
  return 0;
}
