#include "ui/job_events.h"

#include <nlohmann/json.hpp>

#include "core/json.h"

namespace jev {

std::string outcomeJSON(const JobOutcome& o) {
  nlohmann::ordered_json j = {
      {"job", o.job}, {"kind", o.kind}, {"version", o.version}, {"ok", o.ok}, {"message", o.message}};
  if (!o.installed.empty()) j["installed"] = o.installed;
  return jsonWrite(j, 0);
}

}  // namespace jev
