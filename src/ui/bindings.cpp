#include "ui/bindings.h"

#include "ui/host.h"
#include "ui/log_calls.h"
#include "ui/pipeline.h"
#include "ui/settings_calls.h"
#include "ui/version_calls.h"
#include "ui/window_calls.h"

namespace jev {
namespace {

using Args = std::vector<Arg>;
using Reply = std::optional<std::string>;

// The handler of a function without a result (null in the page).
template <class F>
auto noResult(F f) {
  return [f](const Args& a) -> Reply {
    f(a);
    return std::nullopt;
  };
}

}  // namespace

std::vector<Binding> boundFunctions(Host& host) {
  Host* h = &host;
  return {
      {"goFetchVersions", {}, [](const Args&) -> Reply { return goFetchVersions(); }},
      {"goListInstalledVersions", {}, [](const Args&) -> Reply { return goListInstalledVersions(); }},
      {"goStartGame", {ParamType::Text}, [](const Args& a) -> Reply { return goStartGame(textArg(a, 0)); }},
      {"goClose", {}, noResult([h](const Args&) { goClose(*h); })},
      {"goMinimize", {}, noResult([h](const Args&) { goMinimize(*h); })},
      {"goMaximize", {}, noResult([h](const Args&) { goMaximize(*h); })},
      {"goStartDrag", {}, noResult([h](const Args&) { goStartDrag(*h); })},
      {"goStartResize", {ParamType::Integer}, noResult([h](const Args& a) { goStartResize(*h, intArg(a, 0)); })},
      {"goOpenURL", {ParamType::Text}, noResult([](const Args& a) { goOpenURL(textArg(a, 0)); })},
      {"goOpenFolder", {ParamType::Text}, noResult([](const Args& a) { goOpenFolder(textArg(a, 0)); })},
      {"goLoadSettings", {}, [](const Args&) -> Reply { return goLoadSettings(); }},
      {"goSaveSettings", {ParamType::Text}, [](const Args& a) -> Reply { return goSaveSettings(textArg(a, 0)); }},
      {"goClearCache", {}, [](const Args&) -> Reply { return goClearCache(); }},
      {"goOpenLogFolder", {}, noResult([](const Args&) { goOpenLogFolder(); })},
  };
}

void registerBindings(Host& host) {
  for (Binding& b : boundFunctions(host)) host.bind(std::move(b));
}

}  // namespace jev
