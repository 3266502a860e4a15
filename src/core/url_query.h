// Query strings and path segments for the community services: every outside
// value is percent-encoded, never pasted into an address as it is.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jev {

// Form encoding of one value: letters, digits and "-_.~" stay, a space
// becomes "+", every other byte "%XX" (upper-case hex).
std::string queryEscape(std::string_view s);

// One path segment: as queryEscape, but a space becomes "%20".
std::string pathEscape(std::string_view s);

// "k1=v1&k2=v2..." with keys and values form-encoded, sorted by key (stable
// for repeated keys).
std::string encodeQuery(std::vector<std::pair<std::string, std::string>> params);

}  // namespace jev
