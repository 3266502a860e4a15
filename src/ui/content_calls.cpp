/*
 * Backs a version's content panel: listing content, enabling or disabling mods, deleting content,
 * and checking or applying mod updates. Each call first resolves the version's ContentPlace from
 * the current settings file through placeOf. Listing and update work run as Content tasks and
 * answer through the reply callback or pushed job events that end in done for the job. Enable and
 * delete run inline and return "ok" or an error object. Update calls parse their JSON before
 * starting a task, so bad input is answered at once.
 */
#include "ui/content_calls.h"

#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/content.h"
#include "core/isolation.h"
#include "core/json.h"
#include "core/json_fields.h"
#include "core/mod_updates.h"
#include "core/settings.h"
#include "base/text.h"
#include "ui/host/binding.h"
#include "ui/page_events.h"
#include "ui/task.h"

namespace jev {
namespace {

// The version's place under the game directory and isolation of the settings file.
Result<ContentPlace> placeOf(const std::string& versionID) {
  Settings settings = LoadSettings();
  return contentPlace(resolveRootDir(settings.GameDir), versionID, settings.DefaultIsolate);
}

struct ContentJob {
  std::string job, version;
  std::vector<std::string> files;
};

// Rejects the whole config when it is not an object, when "job" or "version" cannot be read, when
// job is empty, or when "files" is present but not an array of strings only; a missing "files"
// leaves the list empty.
std::optional<ContentJob> readContentJob(const std::string& configJSON) {
  nlohmann::json j = nlohmann::json::parse(configJSON, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  ContentJob c;
  if (!readField(j, "job", c.job) || !readField(j, "version", c.version) || c.job.empty()) return std::nullopt;
  if (auto it = j.find("files"); it != j.end()) {
    if (!it->is_array()) return std::nullopt;
    for (const auto& f : *it) {
      if (!f.is_string()) return std::nullopt;
      c.files.push_back(f.get<std::string>());
    }
  }
  return c;
}

void checkUpdates(const ContentJob& c) {
  Result<ContentPlace> place = placeOf(c.version);
  // A failed place is carried as the lookup's error, so one branch reports both kinds of failure.
  Result<std::vector<ModUpdate>> found = place ? findModUpdates(*place) : Result<std::vector<ModUpdate>>(place.error());
  if (!found) {
    std::string message = Error::wrap("检查模组更新失败", found.error()).message();
    uiLog(message);
    // Even on error the job gets an answer, as {"error": message}, before done.
    uiModUpdates(c.job, {{"error", message}});
  } else {
    uiLog(strfmt("%zu 个模组有新版本", found->size()));
    uiModUpdates(c.job, toJSON(*found));
  }
  uiJobDone(c.job);
}

void updateMods(const ContentJob& c) {
  JobOutcome out{c.job, "update", c.version, false, "", ""};
  Result<ContentPlace> place = placeOf(c.version);
  Result<std::vector<ModUpdate>> found = place ? findModUpdates(*place) : Result<std::vector<ModUpdate>>(place.error());
  if (!found) {
    tellFailure(out, Error::wrap("更新模组失败", found.error()));
  } else {
    int done = 0, failed = 0;
    for (const ModUpdate& u : *found) {
      // Only updates whose file is named in files are applied and the rest are skipped, so an
      // empty list updates nothing and reports success with 0.
      if (std::find(c.files.begin(), c.files.end(), u.file) == c.files.end()) continue;
      Status st = applyModUpdate(*place, u, [&](int64_t got, int64_t total) {
        // A percentage per file, for example 3 of 4 bytes gives 75; an unknown total sends
        // nothing.
        if (total > 0) uiJobProgress(c.job, static_cast<int>(got * 100 / total), u.filename);
      });
      if (st) {
        ++done;
        uiLog("已更新 " + u.file + " → " + u.filename);
      } else {
        ++failed;
        uiLog("更新 " + u.file + " 失败，保留旧文件: " + st.error().message());
      }
    }
    out.ok = failed == 0;
    out.message = failed == 0 ? strfmt("已更新 %d 个模组", done)
                              : strfmt("已更新 %d 个模组，%d 个失败（旧文件已保留）", done, failed);
  }
  uiLog(out.message);
  uiOutcome(out);
  uiJobDone(c.job);
}

}  // namespace

std::string goCheckModUpdates(const std::string& configJSON) {
  std::optional<ContentJob> c = readContentJob(configJSON);
  if (!c) return errorJSON("无效的更新检查参数");
  // The parsed job is copied into the task, which outlives this call.
  startTask(TaskKind::Content, [c = *c] { checkUpdates(c); });
  return "ok";
}

std::string goUpdateMods(const std::string& configJSON) {
  std::optional<ContentJob> c = readContentJob(configJSON);
  if (!c) return errorJSON("无效的模组更新参数");
  startTask(TaskKind::Content, [c = *c] { updateMods(c); });
  return "ok";
}

void goListContent(const std::string& versionID, std::function<void(std::string)> reply) {
  startTask(TaskKind::Content, [versionID, reply] {
    // The page waits on this answer: a fault answers it too.
    std::string answer;
    // The catch ensures reply is called even when listing throws.
    try {
      Result<ContentPlace> place = placeOf(versionID);
      answer = place ? jsonWrite(toJSON(listContent(*place)), 0) : errorJSON(place.error());
    } catch (const std::exception& e) {
      answer = errorJSON(std::string("内部错误: ") + e.what());
    }
    reply(answer);
  });
}

std::string goSetModEnabled(const std::string& versionID, const std::string& file, bool enabled) {
  Result<ContentPlace> place = placeOf(versionID);
  if (!place) return errorJSON(place.error());
  Status st = setModEnabled(*place, file, enabled);
  // The error prefix depends on which way the mod was being switched.
  return st ? "ok" : errorJSON(Error::wrap(enabled ? "启用模组失败" : "禁用模组失败", st.error()));
}

std::string goDeleteContent(const std::string& versionID, const std::string& kind, const std::string& file) {
  Result<ContentPlace> place = placeOf(versionID);
  if (!place) return errorJSON(place.error());
  Status st = deleteContent(*place, kind, file);
  return st ? "ok" : errorJSON(Error::wrap("删除失败", st.error()));
}

}  // namespace jev
