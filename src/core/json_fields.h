// Typed optional fields of a JSON object, for the launcher's own documents
// (settings, start configuration). An absent or null key leaves `out` as it
// is; a value of another type is the error "<key> 应为字符串" (整数, 布尔值).
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "base/error.h"

namespace jev {

Status readField(const nlohmann::json& obj, const char* key, std::string& out);
Status readField(const nlohmann::json& obj, const char* key, int64_t& out);
Status readField(const nlohmann::json& obj, const char* key, bool& out);

}  // namespace jev
