// Typed optional fields of a JSON object: the one place that decides what a
// field's value may be. An absent or null key leaves `out` as it is; a value
// of another type is the error "<key> 应为字符串" (整数, 布尔值).
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "base/error.h"

namespace jev {

// The member `key` of `obj`, or nullptr when it is absent or null (or `obj`
// is no object).
const nlohmann::json* fieldValue(const nlohmann::json& obj, const char* key);

Status readField(const nlohmann::json& obj, const char* key, std::string& out);
Status readField(const nlohmann::json& obj, const char* key, int64_t& out);
Status readField(const nlohmann::json& obj, const char* key, bool& out);

}  // namespace jev
