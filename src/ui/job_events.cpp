#include "ui/job_events.h"

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "core/json.h"
#include "ui/bridge.h"

namespace jev {

std::string outcomeJSON(const JobOutcome& o) {
  nlohmann::ordered_json j = {
      {"job", o.job}, {"kind", o.kind}, {"version", o.version}, {"ok", o.ok}, {"message", o.message}};
  if (!o.installed.empty()) j["installed"] = o.installed;
  return jsonWrite(j, 0);
}

void uiJobProgress(const std::string& job, int pct, std::string_view name) {
  pushJS(strfmt("window.onProgress && window.onProgress(%d, %s, %s)", pct, jsonString(name).c_str(),
                jsonString(job).c_str()));
}

void uiOutcome(const JobOutcome& o) { pushJS("window.onOutcome && window.onOutcome(" + outcomeJSON(o) + ")"); }

void uiJobDone(const std::string& job) { pushJS("window.onDone && window.onDone(" + jsonString(job) + ")"); }

}  // namespace jev
