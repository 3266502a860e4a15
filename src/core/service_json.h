// Reading the community services' JSON answers: only the members a record
// names are read; a missing or null member leaves its field empty, a member
// of another type fails the whole decode.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/version.h"

namespace jev::svc {

using json = nlohmann::json;

// Thrown by the readers below; decode() turns it into an Error.
struct WrongType {
  std::string message;
};

void readText(const json& obj, const char* key, std::string& out);
void readInt(const json& obj, const char* key, int64_t& out);
void readTextList(const json& obj, const char* key, Nullable<std::vector<std::string>>& out);
// The object member `key`, or nullptr when missing or null.
const json* object(const json& obj, const char* key);
// Calls `each` for every element of the array member `key`; marks `present`.
void forEach(const json& obj, const char* key, bool& present, const std::function<void(const json&)>& each);
// Requires `v` to be an object (the element of a list of records).
void requireObject(const json& v, const char* what);

// Parses `text` and hands the document to `fill`; a syntax error or a
// WrongType from `fill` becomes the error.
Status decode(const std::string& text, const std::function<void(const json&)>& fill);

}  // namespace jev::svc
