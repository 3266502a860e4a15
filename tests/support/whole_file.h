// A whole file as bytes, for the tests and for the test programs beside them
// that link nothing of the launcher (the recorder Java).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace jev::test {

// The bytes of the file at `path`; "" when it cannot be read.
inline std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace jev::test
