// The file seam's test hook, shared by both systems' file calls.
#pragma once

#include <string>

#include "platform/file.h"

namespace jev::platform {

// The error (an errno value) the test hook injects into this call, 0 for none.
int injectedFault(FileOp op, const std::string& path);

}  // namespace jev::platform
