// An in-process host for tests: a UI thread of its own that runs dispatched
// functions in order, and a record of every script evaluated on it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ui/host/host.h"

namespace jev::test {

class TestHost : public Host {
 public:
  TestHost();
  ~TestHost() override;

  void* windowHandle() override { return nullptr; }
  void navigate(const std::string& url) override;
  void loadHTML(const std::string& html) override;
  void evaluate(const std::string& js) override;
  void dispatch(std::function<void()> fn) override;
  void run() override {}
  void close() override { closed = true; }

  // Calls a bound function on the UI thread as the page would, with a JSON
  // argument array; returns the JSON result text, or "reject: <text>".
  std::string call(const std::string& name, const std::string& jsonArgs);

  // Every evaluated script so far, in order.
  std::vector<std::string> scripts();
  // Waits until `pred` holds for the scripts seen so far (false after `seconds`).
  bool waitFor(const std::function<bool(const std::vector<std::string>&)>& pred, double seconds = 20);
  // Waits until everything dispatched so far has run.
  void drain();
  // Waits until a game started after script `from` has ended (its onGameExit
  // came): its version starts again without the player's confirmation.
  bool waitForGameExit(size_t from, double seconds = 60);

  bool closed = false;

 private:
  void loop();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::string> scripts_;
  bool stop_ = false;
  std::thread ui_;
};

// The argument of every pushed call among `scripts` that starts with `prefix`
// ("window.onX && window.onX("), decoded.
std::vector<nlohmann::json> pushedCalls(const std::vector<std::string>& scripts, const std::string& prefix);

// A fresh temporary directory, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Reads/writes whole files for assertions.
std::string slurp(const std::string& path);
void spit(const std::string& path, const std::string& data);
// Changes the byte at `offset` of the file at `path` in place and puts the
// file's last write time back exactly (to the system's finest unit): a damage
// that size, time and file id cannot show. False when that could not be done.
bool damageKeepingWriteTime(const std::string& path, size_t offset);

// The repository's tests/data directory.
std::string testData(const std::string& rel);

}  // namespace jev::test
