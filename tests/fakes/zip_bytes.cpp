// ZIP archives built in memory for the fakes (installers, packs, mod JARs).
#include <zip.h>

#include <algorithm>
#include <stdexcept>

#include "fakes/loader_fakes.h"

namespace jev::test {

std::string zipBytes(const std::vector<std::pair<std::string, std::string>>& entries,
                     const std::vector<std::string>& links) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_t* za = out ? zip_open_from_source(out, ZIP_TRUNCATE, &err) : nullptr;
  if (!za) throw std::runtime_error("loader fakes: zip_open_from_source");
  zip_source_keep(out);
  for (const auto& [name, content] : entries) {
    zip_source_t* src = zip_source_buffer(za, content.data(), content.size(), 0);
    zip_int64_t index = src ? zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE) : -1;
    if (index < 0) throw std::runtime_error("loader fakes: zip_file_add");
    // A fixed time keeps the bytes (and so the SHA-1) the same on every build.
    zip_file_set_mtime(za, static_cast<zip_uint64_t>(index), 315532800, 0);
    if (std::find(links.begin(), links.end(), name) != links.end()) {
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, 0120777u << 16);
    }
  }
  if (zip_close(za) != 0) throw std::runtime_error("loader fakes: zip_close");
  std::string bytes;
  if (zip_source_open(out) == 0) {
    char buf[65536];
    zip_int64_t n;
    while ((n = zip_source_read(out, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
    zip_source_close(out);
  }
  zip_source_free(out);
  return bytes;
}

}  // namespace jev::test
