/*
 * Turns the install's missing-file tally and its library and asset step results into one error,
 * checking missing files before either step's failure.
 */
#include "core/install_outcome.h"

#include "base/text.h"

namespace jev {

std::optional<Error> incompleteInstall(const MissingFiles& missing, const Status& libraries, const Status& assets) {
  if (std::optional<Error> why = missing.reason()) {
    return Error::wrap(strfmt("安装未完成，缺少 %d 个文件", missing.count()), *why);
  }
  if (!libraries) return Error::wrap("安装未完成", libraries.error());
  if (!assets) return Error::wrap("安装未完成", assets.error());
  return std::nullopt;
}

}  // namespace jev
