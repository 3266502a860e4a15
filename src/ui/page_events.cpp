#include "ui/page_events.h"

#include "base/log.h"
#include "base/text.h"
#include "core/json.h"
#include "ui/bridge.h"

namespace jev {
namespace {

// window.onX && window.onX(args): a page without the handler ignores the event.
void push(std::string_view handler, const std::string& args) {
  std::string h(handler);
  pushJS("window." + h + " && window." + h + "(" + args + ")");
}

}  // namespace

void uiLog(std::string_view line) {
  logLine(line);
  push("onLog", jsonString(clipText(line, kMaxLogLineBytes)));
}

void uiStatus(std::string_view text) { push("onStatus", jsonString(text)); }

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

void uiVersions(const nlohmann::ordered_json& items) { push("onVersions", jsonWrite(items, 0)); }

void uiVersionsError(std::string_view message) { push("onVersionsError", jsonString(message)); }

void uiSearchResults(const nlohmann::ordered_json& result) { push("onSearchResults", jsonWrite(result, 0)); }

void uiSearchError(std::string_view message) { push("onSearchError", jsonString(message)); }

void uiResourceVersions(const nlohmann::ordered_json& list) { push("onResourceVersions", jsonWrite(list, 0)); }

void uiResourceVersionsError(std::string_view message) { push("onResourceVersionsError", jsonString(message)); }

void uiDeviceCode(const std::string& code, const std::string& url) {
  push("onDeviceCode", jsonWrite({{"code", code}, {"url", url}}, 0));
}

void uiLoginDone(bool success, const std::string& playerName, const std::string& error) {
  push("onLoginDone", jsonWrite({{"error", error}, {"playerName", playerName}, {"success", success}}, 0));
}

void uiSignInExpired(std::string_view message) { push("onSignInExpired", jsonString(message)); }

void uiModUpdates(const std::string& job, const nlohmann::ordered_json& updates) {
  push("onModUpdates", jsonString(job) + ", " + jsonWrite(updates, 0));
}

void uiAccountChanged(const nlohmann::ordered_json& account) { push("onAccountChanged", jsonWrite(account, 0)); }

void uiTranslateResult(const std::string& projectID, const nlohmann::ordered_json& result) {
  push("onTranslateResult", jsonString(projectID) + ", " + jsonWrite(result, 0));
}

void uiTranslateError(const std::string& projectID, std::string_view message) {
  push("onTranslateError", jsonString(projectID) + ", " + jsonString(message));
}

}  // namespace jev
