// Files from Maven repositories that are run or kept as code: each is checked
// against the SHA-1 the repository publishes beside it.
#pragma once

#include <string>

#include "base/error.h"
#include "core/download.h"

namespace jev {

// The SHA-1 published at `url` + ".sha1", through the same mirror candidates
// as the file itself. Fails when none answers with 40 hex digits. Blocks.
Result<std::string> fetchPublishedSHA1(const std::string& url);

// Downloads `url` to `dest` and keeps it only when its bytes have the
// published SHA-1; a file without one is refused. Blocks.
Status downloadVerified(const Downloader& dl, const std::string& url, const std::string& dest);

}  // namespace jev
