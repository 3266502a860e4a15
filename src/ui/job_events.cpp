#include "ui/job_events.h"

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "core/json.h"
#include "core/player_error.h"
#include "ui/page_events.h"

namespace jev {

std::string outcomeJSON(const JobOutcome& o) {
  // A failing installer or service can make a message of megabytes; the page
  // shows a sentence and the log has the rest.
  nlohmann::ordered_json j = {{"job", o.job},
                              {"kind", o.kind},
                              {"version", o.version},
                              {"ok", o.ok},
                              {"message", clipText(o.message, kMaxOutcomeMessageBytes)}};
  if (!o.installed.empty()) j["installed"] = o.installed;
  if (!o.detail.empty()) j["detail"] = clipText(o.detail, kMaxOutcomeMessageBytes);
  if (o.retry) j["retry"] = true;
  if (o.cancelled) j["cancelled"] = true;
  return jsonWrite(j, 0);
}

void tellFailure(JobOutcome& out, const Error& e) {
  PlayerError told = playerError(e);
  out.ok = false;
  out.message = told.message;
  out.detail = told.detail;
  out.retry = told.retry;
  uiLog(told.detail);
}

void tellCancelled(JobOutcome& out, std::string message) {
  out.ok = false;
  out.cancelled = true;
  out.message = std::move(message);
  out.detail.clear();
  out.retry = false;
}

}  // namespace jev
