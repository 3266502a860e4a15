// Errors as values: a message plus, for wrapped errors, the cause it wraps.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace jev {

// What failed, from least to most telling when several attempts failed:
// a remote answer or transfer (Transient: one that may pass on its own, as a
// busy server or a cut connection, and so is worth another round), a
// verification of received bytes, a file on this machine (a full disk says
// more than the mirror's 404 after it), the player stopping the job.
enum class ErrorKind { Other, Transient, Verification, LocalFile, Cancelled };

// What the player is told a failure was (core/player_error.h words it), set
// on the error where the failure is first seen; Unknown says nothing more
// than the error's kind.
enum class ErrorCode {
  Unknown,
  Offline,            // no network: sending or receiving failed
  NameNotResolved,    // the server's name did not resolve
  ConnectionRefused,  // nothing answers at the server's address
  Timeout,            // the server took too long
  ServerError,        // an HTTP 5xx, or a 408/429
  NotFound,           // an HTTP 404 or 410
  HttpStatus,         // another status that refuses the request
  ErrorPage,          // a service answered with a web page instead of data
  DiskFull,
  PermissionDenied,
  Verification,  // a file's bytes do not match their known hash
  JavaMissing,
  JavaTooOld,
  Installer,  // a loader's installer failed
};

// An error's text is complete on its own; a wrapping error's text is
// "context: cause text" and the cause stays reachable through cause().
class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string message, ErrorKind kind) : message_(std::move(message)), kind_(kind) {}
  Error(std::string message, ErrorKind kind, ErrorCode code) : message_(std::move(message)), kind_(kind), code_(code) {}

  // "context: <cause's text>", keeping `cause` inspectable.
  static Error wrap(const std::string& context, Error cause) {
    Error e(context + ": " + cause.message_);
    e.cause_ = std::make_shared<const Error>(std::move(cause));
    return e;
  }

  const std::string& message() const { return message_; }
  // The wrapped error, or nullptr for an error that wraps nothing.
  const Error* cause() const { return cause_.get(); }
  // The innermost error of the chain (this error when it wraps nothing).
  const Error& root() const { return cause_ ? cause_->root() : *this; }
  // The kind of the innermost error: wrapping keeps what really failed.
  ErrorKind kind() const { return root().kind_; }
  // The innermost code named along the chain: what was seen first says most.
  ErrorCode code() const {
    ErrorCode inner = cause_ ? cause_->code() : ErrorCode::Unknown;
    return inner != ErrorCode::Unknown ? inner : code_;
  }
  // This error with the code it is known to have, for the place that knows.
  Error withCode(ErrorCode c) const {
    Error e = *this;
    e.code_ = c;
    return e;
  }

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
  ErrorKind kind_ = ErrorKind::Other;
  ErrorCode code_ = ErrorCode::Unknown;
};

// Whether `a` tells at least as much about a failure as `b`. Transient and
// other remote failures tell as much as each other.
inline bool atLeastAsTelling(const Error& a, const Error& b) {
  auto rank = [](ErrorKind k) { return k == ErrorKind::Transient ? 0 : static_cast<int>(k); };
  return rank(a.kind()) >= rank(b.kind());
}

// Success or an error, for operations without a value.
class Status {
 public:
  Status() = default;
  Status(Error e) : error_(std::move(e)) {}  // NOLINT: implicit on purpose
  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

// A value or an error.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT: implicit on purpose
  Result(Error e) : v_(std::move(e)) {}      // NOLINT: implicit on purpose

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T value_or(T fallback) const { return ok() ? value() : std::move(fallback); }
  const Error& error() const { return std::get<1>(v_); }
  Status status() const { return ok() ? Status() : Status(error()); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace jev
