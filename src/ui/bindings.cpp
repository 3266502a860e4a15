#include "ui/bindings.h"

#include "ui/host.h"
#include "ui/pipeline.h"
#include "ui/settings_calls.h"
#include "ui/version_calls.h"
#include "ui/window_calls.h"

namespace jev {
namespace {

using Args = std::vector<Arg>;
using Reply = std::optional<std::string>;

}  // namespace

std::vector<Binding> boundFunctions(Host& host) {
  Host* h = &host;
  return {
      {"goFetchVersions", {}, [](const Args&) -> Reply { return goFetchVersions(); }},
      {"goListInstalledVersions", {}, [](const Args&) -> Reply { return goListInstalledVersions(); }},
      {"goStartGame", {ParamType::Text}, [](const Args& a) -> Reply { return goStartGame(textArg(a, 0)); }},
      {"goClose", {}, [h](const Args&) -> Reply { goClose(*h); return std::nullopt; }},
      {"goMinimize", {}, [h](const Args&) -> Reply { goMinimize(*h); return std::nullopt; }},
      {"goMaximize", {}, [h](const Args&) -> Reply { goMaximize(*h); return std::nullopt; }},
      {"goStartDrag", {}, [h](const Args&) -> Reply { goStartDrag(*h); return std::nullopt; }},
      {"goStartResize", {ParamType::Integer}, [h](const Args& a) -> Reply { goStartResize(*h, intArg(a, 0)); return std::nullopt; }},
      {"goOpenURL", {ParamType::Text}, [](const Args& a) -> Reply { goOpenURL(textArg(a, 0)); return std::nullopt; }},
      {"goOpenFolder", {ParamType::Text}, [](const Args& a) -> Reply { goOpenFolder(textArg(a, 0)); return std::nullopt; }},
      {"goLoadSettings", {}, [](const Args&) -> Reply { return goLoadSettings(); }},
      {"goSaveSettings", {ParamType::Text}, [](const Args& a) -> Reply { return goSaveSettings(textArg(a, 0)); }},
      {"goClearCache", {}, [](const Args&) -> Reply { return goClearCache(); }},
  };
}

void registerBindings(Host& host) {
  for (Binding& b : boundFunctions(host)) host.bind(std::move(b));
}

}  // namespace jev
