#include "ui/bindings.h"

#include "ui/host.h"
#include "ui/settings_calls.h"
#include "ui/version_calls.h"

namespace jev {
namespace {

using Args = std::vector<Arg>;
using Reply = std::optional<std::string>;

}  // namespace

std::vector<Binding> boundFunctions(Host& /*host*/) {
  return {
      {"goFetchVersions", {}, [](const Args&) -> Reply { return goFetchVersions(); }},
      {"goListInstalledVersions", {}, [](const Args&) -> Reply { return goListInstalledVersions(); }},
      {"goLoadSettings", {}, [](const Args&) -> Reply { return goLoadSettings(); }},
      {"goSaveSettings", {ParamType::Text}, [](const Args& a) -> Reply { return goSaveSettings(textArg(a, 0)); }},
      {"goClearCache", {}, [](const Args&) -> Reply { return goClearCache(); }},
  };
}

void registerBindings(Host& host) {
  for (Binding& b : boundFunctions(host)) host.bind(std::move(b));
}

}  // namespace jev
