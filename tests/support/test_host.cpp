#include "support/test_host.h"

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/fs.h"
#include "platform/file.h"

namespace jev::test {

TestHost::TestHost() : ui_([this] { loop(); }) {}

TestHost::~TestHost() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  ui_.join();
}

void TestHost::loop() {
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;
    auto fn = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    fn();
    lock.lock();
    cv_.notify_all();
  }
}

void TestHost::navigate(const std::string&) {}
void TestHost::loadHTML(const std::string&) {}

void TestHost::evaluate(const std::string& js) {
  std::lock_guard lock(mu_);
  scripts_.push_back(js);
  cv_.notify_all();
}

void TestHost::dispatch(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  queue_.push_back(std::move(fn));
  cv_.notify_all();
}

std::string TestHost::call(const std::string& name, const std::string& jsonArgs) {
  std::string out;
  bool finished = false;
  dispatch([&] {
    Host::call(name, jsonArgs, [&](CallReply r) {
      std::lock_guard lock(mu_);
      out = r.rejected ? "reject: " + r.text : r.text;
      finished = true;
      cv_.notify_all();
    });
  });
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return finished; });
  return out;
}

std::vector<std::string> TestHost::scripts() {
  std::lock_guard lock(mu_);
  return scripts_;
}

bool TestHost::waitFor(const std::function<bool(const std::vector<std::string>&)>& pred, double seconds) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return pred(scripts_); });
}

bool TestHost::waitForGameExit(size_t from, double seconds) {
  return waitFor(
      [&](const std::vector<std::string>& s) {
        return std::any_of(s.begin() + static_cast<std::ptrdiff_t>(std::min(from, s.size())), s.end(),
                           [](const std::string& x) { return x.rfind("window.onGameExit", 0) == 0; });
      },
      seconds);
}

void TestHost::drain() {
  bool done = false;
  dispatch([&] {
    std::lock_guard lock(mu_);
    done = true;
  });
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return done; });
}

TempDir::TempDir() {
  auto made = platform::makeTempDir("jev-test-");
  path_ = made ? *made : "";
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string slurp(const std::string& path) {
  std::ifstream in(toPath(path), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void spit(const std::string& path, const std::string& data) {
  std::filesystem::create_directories(toPath(path).parent_path());
  std::ofstream(toPath(path), std::ios::binary) << data;
}

std::string testData(const std::string& rel) { return std::string(JEV_SOURCE_DIR) + "/tests/data/" + rel; }

}  // namespace jev::test
