/*
 * Bound functions are kept by name, and each call from the page goes through the same path:
 * lookup, argument decoding, the function itself and encoding of the result. Exceptions are caught
 * at every step, so `done` still gets its one reply. bind() keeps names_ in first-bound order and
 * reports the list through namesChanged, which a concrete host overrides.
 */
#include "ui/host/host.h"

#include <exception>

#include "base/log.h"
#include "base/text.h"

namespace jev {

void Host::bind(Binding binding) {
  // Binding a name again replaces its function but keeps its first place in names_, so it is never
  // listed twice.
  if (bindings_.find(binding.name) == bindings_.end()) names_.push_back(binding.name);
  // Copied out before the move on the next line empties binding.
  std::string name = binding.name;
  bindings_[name] = std::move(binding);
  namesChanged(names_);
}

void Host::call(std::string_view name, std::string_view jsonArgs, std::function<void(CallReply)> done) noexcept {
  std::string fault;
  try {
    auto it = bindings_.find(name);
    if (it == bindings_.end()) return done({false, "null"});
    auto args = decodeArgs(it->second, jsonArgs);
    if (!args) return done({true, args.error().message()});
    if (it->second.later) {
      // Background work answers from its own thread: the reply hops back.
      return it->second.later(*args, [this, done](std::optional<std::string> r) {
        // The result is encoded on the worker thread; only the finished text and `done` cross back
        // to the UI thread.
        dispatch([done, text = encodeResult(r)] { done({false, text}); });
      });
    }
    return done({false, encodeResult(it->second.fn(*args))});
  } catch (const std::exception& e) {
    fault = e.what();
  } catch (...) {
    fault = "未知异常";
  }
  // A second try is needed because logging or encoding the error can itself throw, and call() is
  // noexcept.
  try {
    logLine(strfmt("[PANIC] %.*s: %s", static_cast<int>(name.size()), name.data(), fault.c_str()));
    done({false, encodeResult(errorJSON("内部错误: " + fault))});
  } catch (...) {
    // Nothing is left to answer with; the page's promise stays open.
  }
}

}  // namespace jev
