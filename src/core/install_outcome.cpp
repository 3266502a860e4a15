#include "core/install_outcome.h"

#include "base/text.h"

namespace jev {

std::optional<std::string> incompleteInstall(const MissingFiles& missing, const Status& libraries,
                                             const Status& assets) {
  if (std::optional<Error> why = missing.reason()) {
    return strfmt("安装未完成，缺少 %d 个文件: %s", missing.count(), why->message().c_str());
  }
  if (!libraries) return "安装未完成: " + libraries.error().message();
  if (!assets) return "安装未完成: " + assets.error().message();
  return std::nullopt;
}

}  // namespace jev
