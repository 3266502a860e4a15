/*
 * Typed readers for service JSON that throw WrongType on a member of the wrong kind, and decode,
 * which parses the text and turns such a throw into an Error. A record's fill function calls the
 * readers; readTextList, object and forEach return early when fieldValue finds no value, and the
 * first wrong type stops the whole fill.
 */
#include "core/service_json.h"

#include "base/text.h"
#include "core/json_fields.h"

namespace jev::svc {
namespace {

[[noreturn]] void wrongType(const char* key, const char* want, const json& got) {
  throw WrongType{strfmt("JSON 字段 %s 类型错误: 应为%s, 实为 %s", key, want, got.type_name())};
}

}  // namespace

void readText(const json& obj, const char* key, std::string& out) {
  // A false from readField is taken as a type mismatch, and obj.at(key) fetches the offending
  // value for the message.
  if (!readField(obj, key, out)) wrongType(key, "字符串", obj.at(key));
}

void readInt(const json& obj, const char* key, int64_t& out) {
  if (!readField(obj, key, out)) wrongType(key, "整数", obj.at(key));
}

void readTextList(const json& obj, const char* key, Nullable<std::vector<std::string>>& out) {
  const json* v = fieldValue(obj, key);
  if (!v) return;
  if (!v->is_array()) wrongType(key, "数组", *v);
  out.present = true;
  for (const json& item : *v) {
    // A null element is kept as an empty string, so positions in the list stay aligned.
    if (item.is_null()) {
      out.emplace_back();
      continue;
    }
    if (!item.is_string()) wrongType(key, "字符串", item);
    out.push_back(item.get<std::string>());
  }
}

const json* object(const json& obj, const char* key) {
  const json* v = fieldValue(obj, key);
  if (v && !v->is_object()) wrongType(key, "对象", *v);
  return v;
}

void forEach(const json& obj, const char* key, bool& present, const std::function<void(const json&)>& each) {
  const json* v = fieldValue(obj, key);
  if (!v) return;
  if (!v->is_array()) wrongType(key, "数组", *v);
  present = true;
  for (const json& item : *v) each(item);
}

void requireObject(const json& v, const char* what) {
  // Null is accepted here as well as an object.
  if (!v.is_object() && !v.is_null()) wrongType(what, "对象", v);
}

Status decode(const std::string& text, const std::function<void(const json&)>& fill) {
  // Parsed without exceptions, so a syntax error yields a discarded value.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) return Error("JSON 格式错误");
  try {
    // Only WrongType is caught; any other exception from fill reaches the caller.
    fill(doc);
  } catch (const WrongType& e) {
    return Error(e.message);
  }
  return Status();
}

}  // namespace jev::svc
