/*
 * Reduces a Maven coordinate to the identity by which the loader merges compare libraries, leaving
 * out the version part.
 */
#include "core/fabric_merge.h"

#include <string_view>
#include <vector>

namespace jev {

std::string libKey(const std::string& name) {
  if (name.empty()) return "";
  std::vector<std::string_view> parts;
  std::string_view rest = name;
  while (true) {
    size_t colon = rest.find(':');
    parts.push_back(rest.substr(0, colon));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  if (parts.size() < 2) return "";
  std::string key = std::string(parts[0]) + ":" + std::string(parts[1]);
  // Part 3 is the classifier, so "a:b:1.0:natives" gives "a:b:natives".
  if (parts.size() >= 4) key += ":" + std::string(parts[3]);
  return key;
}

}  // namespace jev
