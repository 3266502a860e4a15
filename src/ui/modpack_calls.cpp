/*
 * Bound calls for modpacks: reading a pack's summary, installing or exporting one as a background
 * job, listing saved packs and saving uploaded pieces. Reading runs on a detached thread and
 * answers through reply. Install and export go through runJob, which names the job, runs the work
 * as a pipeline task under a CancellableJob, and then reports the outcome and completion to the
 * page. Each call resolves the game directory from the current settings, and packs fetched over
 * https are saved into its modpack folder.
 */
#include "ui/modpack_calls.h"

#include <atomic>
#include <exception>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "base/text.h"
#include "core/download.h"
#include "core/fs.h"
#include "core/hash.h"
#include "core/isolation.h"
#include "core/json.h"
#include "core/json_fields.h"
#include "base/base64.h"
#include "core/modpack_export.h"
#include "core/modpack_files.h"
#include "core/modpack_install.h"
#include "core/resource.h"
#include "core/settings.h"
#include "ui/app_state.h"
#include "ui/bridge.h"
#include "ui/host/binding.h"
#include "ui/job_cancel.h"
#include "ui/job_events.h"
#include "ui/page_report.h"
#include "ui/task.h"

namespace jev {
namespace {

using nlohmann::json;

// The pack on disk: a local file as it is, an https address fetched into
// the game directory's modpacks/ (checked against `sha1` when given).
Result<std::string> packOnDisk(const std::string& source, const std::string& sha1, const std::string& root) {
  if (source.rfind("https://", 0) != 0) {
    if (!isAbsolutePath(source) || !isRegularFile(source)) return Error("找不到整合包文件: " + source);
    return source;
  }
  // An empty sha1 downloads without a check. Otherwise it must be a SHA-1 hex string, and it is
  // lowercased before the download.
  if (!sha1.empty() && !isSha1Hex(sha1)) return Error("无效的 SHA-1: " + sha1);
  Result<std::string> name = resourceFileName(source, "");
  if (!name) return name.error();
  const std::string dir = joinPath(root, resourceFolder("modpack"));
  if (Status s = makeDirs(dir); !s) return Error::wrap("无法创建 " + dir, s.error());
  const std::string dest = joinPath(dir, *name);
  Downloader d = NewDownloader();
  // For example, 3 MB of 12 MB reports 25. A total of 0 or less reports nothing.
  d.OnProgress = [name = *name](int64_t done, int64_t total, const std::string&) {
    if (total > 0) uiProgress(static_cast<int>(done * 100 / total), name);
  };
  if (Status s = d.Download(source, dest, lowerASCII(sha1)); !s) return Error::wrap("整合包下载失败", s.error());
  return dest;
}

// Falls back to the default settings when none can be read.
std::string rootDir() { return resolveRootDir(appSettings().value_or(DefaultSettings()).GameDir); }

std::string readAnswer(const std::string& source, const std::string& sha1) {
  const std::string root = rootDir();
  Result<std::string> path = packOnDisk(source, sha1, root);
  if (!path) return errorJSON(path.error());
  Result<Modpack> pack = readModpack(*path);
  if (!pack) return errorJSON(pack.error());
  nlohmann::ordered_json j;
  std::vector<std::string> withheld;
  // Only CurseForge files need resolving here. A failure goes into filesError, and the rest of the
  // summary is still returned.
  if (pack->format == "curseforge") {
    // Names and optional files show once the files are known; the install asks again.
    if (Status s = resolveCurseForgeFiles(*pack, withheld); !s) j["filesError"] = s.error().message();
  }
  int unsupported = 0;
  std::vector<std::string> optional;
  for (const ModpackFile& f : pack->files) {
    // Unsupported files are only counted; optional ones are listed by path, so the page can offer
    // them.
    if (f.client == "unsupported") ++unsupported;
    if (f.client == "optional") optional.push_back(f.path);
  }
  j["format"] = pack->format;
  j["name"] = pack->name;
  j["version"] = pack->version;
  j["gameVersion"] = pack->gameVersion;
  j["loader"] = pack->loader;
  j["loaderVersion"] = pack->loaderVersion;
  j["files"] = pack->files.size();
  j["unsupported"] = unsupported;
  j["optional"] = optional;
  j["withheld"] = withheld;
  j["path"] = *path;
  j["versionName"] = packVersionID(pack->name);
  return jsonWrite(j, 0);
}

struct InstallConfig {
  std::string job, source, sha1, name, javaPath;
  int64_t installerTimeout = 0;
  std::vector<std::string> optional;
};

Result<InstallConfig> decodeInstallConfig(const std::string& text) {
  json j = json::parse(text, nullptr, false);
  if (!j.is_object()) return Error("配置应为 JSON 对象");
  InstallConfig c;
  // All six readField calls run, left to right, while the list is being built; the loop then
  // returns the first error among them.
  for (Status s : {readField(j, "job", c.job), readField(j, "source", c.source), readField(j, "sha1", c.sha1),
                   readField(j, "name", c.name), readField(j, "javaPath", c.javaPath),
                   readField(j, "installerTimeout", c.installerTimeout)}) {
    if (!s) return s.error();
  }
  // optional may be absent or null. Otherwise it must be an array whose elements are all strings,
  // or the whole config is refused.
  if (j.contains("optional") && !j["optional"].is_null()) {
    if (!j["optional"].is_array()) return Error("optional 应为数组");
    for (const json& p : j["optional"]) {
      if (!p.is_string()) return Error("optional 的元素应为字符串");
      c.optional.push_back(p.get<std::string>());
    }
  }
  return c;
}

// out arrives with job, kind and version filled in by runJob. A failure returns it with ok false
// and a message; success sets both version and installed to the id that was produced.
JobOutcome installPack(const std::string& configJSON, JobOutcome out) {
  Result<InstallConfig> cfg = decodeInstallConfig(configJSON);
  if (!cfg) {
    out.message = "配置解析失败: " + cfg.error().message();
    return out;
  }
  PageReport report(out.job, cfg->name);
  Settings settings = appSettings().value_or(DefaultSettings());
  const std::string root = resolveRootDir(settings.GameDir);
  report.status("获取整合包");
  Result<std::string> path = packOnDisk(cfg->source, cfg->sha1, root);
  if (!path) {
    tellFailure(out, path.error());
    return out;
  }
  ModpackInstallInput in;
  in.packPath = *path;
  in.versionName = cfg->name;
  in.leaveOut = cfg->optional;
  in.base.config.GameDir = root;
  in.base.config.JavaPath = cfg->javaPath;
  in.base.config.InstallerTimeout = cfg->installerTimeout;
  // A modpack install is always isolated, whatever the settings say.
  in.base.config.Isolate = true;
  in.base.libraryConcurrency = getConcurrency();
  in.base.java = JavaSettings{settings.AutoJava, settings.PreferSystemJava, settings.JavaDir};
  in.base.mirror = settings.Mirror;
  in.findGame = listedVersion;
  Result<ModpackInstalled> done = installModpack(in, report);
  if (!done) {
    tellFailure(out, Error::wrap("整合包安装失败", done.error()));
    return out;
  }
  out.ok = true;
  out.version = done->versionID;
  out.installed = done->versionID;
  out.message = done->message;
  return out;
}

JobOutcome exportPack(const std::string& configJSON, JobOutcome out) {
  json j = json::parse(configJSON, nullptr, false);
  if (!j.is_object()) {
    out.message = "配置解析失败: 配置应为 JSON 对象";
    return out;
  }
  ModpackExportInput in;
  in.root = rootDir();
  for (Status s : {readField(j, "version", in.versionID), readField(j, "path", in.dest)}) {
    if (!s) {
      out.message = "配置解析失败: " + s.error().message();
      return out;
    }
  }
  // Without a chosen place the pack goes beside the downloaded ones.
  if (in.dest.empty()) in.dest = joinPath(in.root, resourceFolder("modpack"), in.versionID + ".mrpack");
  // Entries of include that are not strings are skipped rather than refused, unlike install's
  // optional.
  if (j.contains("include") && j["include"].is_array()) {
    for (const json& p : j["include"])
      if (p.is_string()) in.include.push_back(p.get<std::string>());
  }
  PageReport report(out.job, in.versionID);
  Result<ModpackExported> done = exportModpack(in, report);
  if (!done) {
    tellFailure(out, Error::wrap("导出失败", done.error()));
    return out;
  }
  out.ok = true;
  out.message =
      strfmt("已导出 %s：%d 个文件来自 Modrinth，%d 个文件放入整合包", in.dest.c_str(), done->listed, done->overrides);
  return out;
}

// Runs `work` as the job the page named in `configJSON`, telling the page its
// outcome and then that it is done.
void runJob(const std::string& configJSON, const std::string& kind, const std::string& versionKey,
            JobOutcome (*work)(const std::string&, JobOutcome)) {
  // Counts jobs the page gave no name, across all calls, so the first such job is modpack-1.
  static std::atomic<int> unnamed{0};
  JobOutcome out{"", kind, "", false, "", ""};
  json j = json::parse(configJSON, nullptr, false);
  // The job name and version are read before the task starts, so the outcome carries them even
  // when work later fails to decode the config.
  if (j.is_object() && j.contains("job") && j["job"].is_string()) out.job = j["job"].get<std::string>();
  if (j.is_object() && j.contains(versionKey) && j[versionKey].is_string())
    out.version = j[versionKey].get<std::string>();
  if (out.job.empty()) out.job = "modpack-" + std::to_string(++unnamed);
  // configJSON, out and work are captured by value, because the task outlives this call.
  startTask(TaskKind::Pipeline, [configJSON, out, work] {
    JobOutcome result = out;
    {
      // The job is cancellable only while work runs, and its entry is removed before the outcome
      // is sent.
      CancellableJob cancellable(out.job);
      try {
        result = work(configJSON, out);
      } catch (const std::exception& e) {
        result.message = std::string("内部错误: ") + e.what();
      }
      // A job that failed after being cancelled is reported as cancelled instead.
      if (!result.ok && cancellable.cancelled()) tellCancelled(result, "已取消 " + result.version);
    }
    if (!result.ok && result.detail.empty()) uiLog(result.message);
    // The outcome goes first and then the done signal, the order that JobOutcome's header gives.
    uiOutcome(result);
    uiJobDone(result.job);
  });
}

}  // namespace

void goReadModpack(const std::string& source, const std::string& sha1, std::function<void(std::string)> reply) {
  // The window stays responsive while a pack is fetched and read.
  std::thread([source, sha1, reply = std::move(reply)] {
    std::string answer;
    try {
      answer = readAnswer(source, sha1);
    } catch (const std::exception& e) {
      answer = errorJSON(std::string("内部错误: ") + e.what());
    }
    reply(answer);
  }).detach();
}

// Returns "ok" as soon as the job has started; the result comes later through the outcome and done
// events.
std::string goInstallModpack(const std::string& configJSON) {
  runJob(configJSON, "modpack", "name", installPack);
  return "ok";
}

std::string goExportModpack(const std::string& configJSON) {
  runJob(configJSON, "export", "version", exportPack);
  return "ok";
}

std::string goListSavedModpacks() {
  return jsonWrite(toJSON(listSavedPacks(joinPath(rootDir(), resourceFolder("modpack")))), 0);
}

// A string that is not valid base64 is refused before savePackPiece is called. Otherwise the
// decoded bytes go to savePackPiece with the offset and the last flag.
std::string goSaveModpackPiece(const std::string& name, int64_t offset, const std::string& base64, bool last) {
  std::optional<std::string> bytes = base64Decode(base64);
  if (!bytes) return errorJSON("整合包数据无效: " + name);
  Result<std::string> saved = savePackPiece(joinPath(rootDir(), resourceFolder("modpack")), name, offset, *bytes, last);
  if (!saved) return errorJSON(saved.error());
  return *saved;
}

}  // namespace jev
