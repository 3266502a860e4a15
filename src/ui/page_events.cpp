#include "ui/page_events.h"

#include "base/log.h"
#include "base/text.h"
#include "core/json.h"
#include "ui/bridge.h"

namespace jev {
namespace {

// The largest event the page is sent. Lists are the only events that grow
// with what a service answers; a larger one is refused here, told in the log
// and, where the event has one, through its error event.
constexpr size_t kMaxEventBytes = 4 * 1024 * 1024;
// The longest text (a status, an error) an event carries; the rest is cut and marked.
constexpr size_t kMaxEventTextBytes = 4096;

std::string text(std::string_view s) { return jsonString(clipText(s, kMaxEventTextBytes)); }

// window.onX && window.onX(args): a page without the handler ignores the
// event. False, with nothing sent, for args over kMaxEventBytes.
bool push(std::string_view handler, const std::string& args) {
  std::string h(handler);
  if (args.size() > kMaxEventBytes) {
    logLine(strfmt("%s 的内容过大（%zu 字节），未发送给页面", h.c_str(), args.size()));
    return false;
  }
  pushJS("window." + h + " && window." + h + "(" + args + ")");
  return true;
}

constexpr const char* kListTooLarge = "结果过大，无法显示";

}  // namespace

void uiLog(std::string_view line) {
  logLine(line);
  push("onLog", jsonString(clipText(line, kMaxLogLineBytes)));
}

void uiStatus(std::string_view status) { push("onStatus", text(status)); }

void uiProgress(int pct, std::string_view name) { push("onProgress", strfmt("%d, ", pct) + jsonString(name)); }

void uiJobProgress(const std::string& job, int pct, std::string_view name) {
  push("onProgress", strfmt("%d, ", pct) + jsonString(name) + ", " + jsonString(job));
}

void uiDone() { push("onDone", ""); }

void uiJobDone(const std::string& job) { push("onDone", jsonString(job)); }

void uiOutcome(const JobOutcome& o) { push("onOutcome", outcomeJSON(o)); }

void uiGameStarted(const nlohmann::ordered_json& run) { push("onGameStarted", jsonWrite(run, 0)); }

void uiGameExit(const nlohmann::ordered_json& exit) { push("onGameExit", jsonWrite(exit, 0)); }

void uiGameOutput(const std::string& job, const std::vector<std::string>& lines) {
  push("onGameOutput", jsonString(job) + ", " + jsonWrite(nlohmann::ordered_json(lines), 0));
}

void uiVersions(const nlohmann::ordered_json& items) {
  if (!push("onVersions", jsonWrite(items, 0))) uiVersionsError(kListTooLarge);
}

void uiVersionsError(std::string_view message) { push("onVersionsError", text(message)); }

void uiSearchResults(const nlohmann::ordered_json& result) {
  if (!push("onSearchResults", jsonWrite(result, 0))) uiSearchError(kListTooLarge);
}

void uiSearchError(std::string_view message) { push("onSearchError", text(message)); }

void uiResourceVersions(const nlohmann::ordered_json& list) {
  if (!push("onResourceVersions", jsonWrite(list, 0))) uiResourceVersionsError(kListTooLarge);
}

void uiResourceVersionsError(std::string_view message) { push("onResourceVersionsError", text(message)); }

void uiDeviceCode(const std::string& code, const std::string& url) {
  push("onDeviceCode", jsonWrite({{"code", code}, {"url", url}}, 0));
}

void uiLoginDone(bool success, const std::string& playerName, const std::string& error) {
  push(
      "onLoginDone",
      jsonWrite({{"error", clipText(error, kMaxEventTextBytes)}, {"playerName", playerName}, {"success", success}}, 0));
}

void uiSignInExpired(std::string_view message) { push("onSignInExpired", text(message)); }

void uiModUpdates(const std::string& job, const nlohmann::ordered_json& updates) {
  push("onModUpdates", jsonString(job) + ", " + jsonWrite(updates, 0));
}

void uiAccountChanged(const nlohmann::ordered_json& account) { push("onAccountChanged", jsonWrite(account, 0)); }

void uiTranslateResult(const std::string& projectID, const nlohmann::ordered_json& result) {
  push("onTranslateResult", jsonString(projectID) + ", " + jsonWrite(result, 0));
}

void uiTranslateError(const std::string& projectID, std::string_view message) {
  push("onTranslateError", jsonString(projectID) + ", " + text(message));
}

}  // namespace jev
