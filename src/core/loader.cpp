#include "core/loader.h"

namespace jev {

LoaderStageResult runLoaderStage(const LoaderStageInput& in, StartReport&) {
  // No loader is installed by this build of the stage yet: every name runs
  // the plain version.
  return LoaderStageResult{false, in.base, in.javaPath};
}

}  // namespace jev
