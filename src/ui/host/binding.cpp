/*
 * Turns the page's JSON argument array into typed arguments for a binding, and turns its result or
 * an error into the JSON text the page receives; the argument accessors rely on decodeArgs having
 * checked each type.
 */
#include "ui/host/binding.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "core/json.h"
#include "base/text.h"

namespace jev {

Result<std::vector<Arg>> decodeArgs(const Binding& b, std::string_view jsonArray) {
  nlohmann::json j = nlohmann::json::parse(jsonArray, nullptr, false);
  if (j.is_discarded() || !j.is_array()) return Error("参数格式错误");
  // With 3 params and 1 optional, 2 or 3 arguments pass; 1 or 4 fail.
  if (j.size() > b.params.size() || j.size() + b.optionalParams < b.params.size())
    return Error(strfmt("%s 需要 %zu 个参数，收到 %zu 个", b.name.c_str(), b.params.size(), j.size()));
  std::vector<Arg> args;
  for (size_t i = 0; i < j.size(); ++i) {
    const auto& v = j[i];
    if (b.params[i] == ParamType::Text) {
      if (!v.is_string()) return Error(strfmt("%s 的第 %zu 个参数应为字符串", b.name.c_str(), i + 1));
      args.emplace_back(v.get<std::string>());
    } else if (v.is_number_integer()) {
      args.emplace_back(v.get<int64_t>());
    } else if (v.is_number_float() && std::trunc(v.get<double>()) == v.get<double>() &&
               std::fabs(v.get<double>()) < 9.2e18) {
      args.emplace_back(static_cast<int64_t>(v.get<double>()));
    } else {
      return Error(strfmt("%s 的第 %zu 个参数应为整数", b.name.c_str(), i + 1));
    }
  }
  return args;
}

std::string encodeResult(const std::optional<std::string>& result) { return result ? jsonString(*result) : "null"; }

std::string errorJSON(std::string_view message) { return "{\"error\":" + jsonString(message) + "}"; }

std::string errorJSON(const Error& e) { return errorJSON(e.message()); }

const std::string& textArg(const std::vector<Arg>& args, size_t i) { return std::get<std::string>(args.at(i)); }

int64_t intArg(const std::vector<Arg>& args, size_t i) { return std::get<int64_t>(args.at(i)); }

// Optional parameters the page left out are absent from args, hence the size check.
std::string optTextArg(const std::vector<Arg>& args, size_t i) { return i < args.size() ? textArg(args, i) : ""; }

}  // namespace jev
