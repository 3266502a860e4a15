/*
 * Keeps the bound functions by name and answers the page's calls: arguments are decoded, the
 * function runs, and any exception becomes a logged error result instead of escaping.
 */
#include "ui/host.h"

#include <exception>

#include "base/log.h"
#include "base/text.h"
#include "ui/bridge.h"

namespace jev {

void Host::bind(Binding binding) {
  if (bindings_.find(binding.name) == bindings_.end()) names_.push_back(binding.name);
  // Copied first: the move below empties binding.name.
  std::string name = binding.name;
  bindings_[name] = std::move(binding);
  namesChanged(names_);
}

CallReply Host::call(std::string_view name, std::string_view jsonArgs) noexcept {
  std::string fault;
  try {
    auto it = bindings_.find(name);
    if (it == bindings_.end()) return {false, "null"};
    auto args = decodeArgs(it->second, jsonArgs);
    if (!args) return {true, args.error().message()};
    return {false, encodeResult(it->second.fn(*args))};
  } catch (const std::exception& e) {
    fault = e.what();
  } catch (...) {
    fault = "未知异常";
  }
  try {
    logLine(strfmt("[PANIC] %.*s: %s", static_cast<int>(name.size()), name.data(), fault.c_str()));
    return {false, encodeResult(errorJSON("内部错误: " + fault))};
  } catch (...) {
    // Even logging failed: the page still gets a null result.
    return {false, "null"};
  }
}

}  // namespace jev
