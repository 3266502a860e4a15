#include "ui/job_events.h"

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "core/json.h"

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
  if (o.cancelled) j["cancelled"] = true;
  return jsonWrite(j, 0);
}

}  // namespace jev
