// A native function the page can call, and the JSON contract of its calls:
// arguments arrive as a JSON array and are checked against the declared
// parameter types; a text result reaches the page as a string, no result as null.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace jev {

enum class ParamType { Text, Integer };

using Arg = std::variant<std::string, int64_t>;

// Delivers a call's result; nullopt = no result (null in the page).
using ReplyFn = std::function<void(std::optional<std::string> result)>;

struct Binding {
  std::string name;
  std::vector<ParamType> params;
  // nullopt = a function without a result (null in the page).
  std::function<std::optional<std::string>(const std::vector<Arg>& args)> fn;
  // How many of the last params the page may leave out (newer arguments that
  // older callers do not send).
  size_t optionalParams = 0;
  // Set instead of `fn` for a call whose result comes from background work:
  // it gets the reply function, to call exactly once from any thread, and
  // the UI thread goes on meanwhile.
  std::function<void(const std::vector<Arg>& args, ReplyFn reply)> later = nullptr;
};

// Decodes the page's JSON argument array for `b`; an error with a short text
// for a wrong count, a wrong type or text that is not a JSON array.
Result<std::vector<Arg>> decodeArgs(const Binding& b, std::string_view jsonArray);

// The JSON text that resolves the page's promise: a JSON string or "null".
std::string encodeResult(const std::optional<std::string>& result);

// {"error": message} as JSON text: how a bound call reports a failure.
std::string errorJSON(const Error& e);
std::string errorJSON(std::string_view message);

// Accessors for handlers: the declared type is guaranteed by decodeArgs.
const std::string& textArg(const std::vector<Arg>& args, size_t i);
int64_t intArg(const std::vector<Arg>& args, size_t i);
// An optional text parameter: "" when the page left it out.
std::string optTextArg(const std::vector<Arg>& args, size_t i);

}  // namespace jev
