/*
 * Each readField overload finds the member through fieldValue and returns an empty Status when it
 * is absent. It rejects a mismatched type with an error naming the key, and it assigns `out` only
 * after the type check passes.
 */
#include "core/json_fields.h"

#include <cstdint>
#include <nlohmann/json.hpp>

#include "base/text.h"

namespace jev {

const nlohmann::json* fieldValue(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  // A null member counts as absent, so "key": null keeps the caller's default.
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

Status readField(const nlohmann::json& obj, const char* key, std::string& out) {
  const nlohmann::json* v = fieldValue(obj, key);
  if (!v) return {};
  if (!v->is_string()) return Error(strfmt("%s 应为字符串", key));
  out = v->get<std::string>();
  return {};
}

Status readField(const nlohmann::json& obj, const char* key, int64_t& out) {
  const nlohmann::json* v = fieldValue(obj, key);
  if (!v) return {};
  // A value past the 64-bit signed range is no integer of this field.
  if (!v->is_number_integer() || (v->is_number_unsigned() && v->get<uint64_t>() > INT64_MAX))
    return Error(strfmt("%s 应为整数", key));
  // The check above means this cannot wrap: 2^63 stored as unsigned is rejected, while 2^63-1 is
  // kept.
  out = v->get<int64_t>();
  return {};
}

Status readField(const nlohmann::json& obj, const char* key, bool& out) {
  const nlohmann::json* v = fieldValue(obj, key);
  if (!v) return {};
  if (!v->is_boolean()) return Error(strfmt("%s 应为布尔值", key));
  out = v->get<bool>();
  return {};
}

}  // namespace jev
