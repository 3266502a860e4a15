/*
 * Turns a failed run's evidence into a Diagnosis by walking a fixed table of causes in order. For
 * each cause it runs the mods-folder check, if the cause has one, and then the cause's regexes
 * over the game output, latest.log and crash report, line by line. The first hit becomes the
 * result, with up to six shortened, distinct lines and a subject taken from a capture. When no
 * cause fits, the crash report's own Description line is used. gatherEvidence collects the input
 * beforehand, reading only files written since the run began and only their tails.
 */
#include "core/diagnosis.h"

#include <algorithm>
#include <fstream>
#include <map>

#include "base/text.h"
#include "core/fs.h"

namespace jev {
namespace {

constexpr size_t kMaxLines = 6;
constexpr size_t kMaxLineChars = 300;
// Longer lines (a whole classpath) are cut before matching.
constexpr size_t kMaxMatchedChars = 2000;
// Tail sizes gatherEvidence reads: 256 KiB of latest.log, and 128 KiB of a crash report or JVM
// error file.
constexpr size_t kLogTailBytes = 256 * 1024;
constexpr size_t kReportBytes = 128 * 1024;

std::vector<std::regex> rx(std::initializer_list<const char*> patterns) {
  std::vector<std::regex> out;
  for (const char* p : patterns) out.emplace_back(p, std::regex::ECMAScript | std::regex::optimize);
  return out;
}

// The Java major version a matched line asks for: a class file version
// above 44 names the release that made it (52 is Java 8); a line without a
// number is the old class loader cast that fails on any Java after 8.
std::string javaMajorOf(const std::string& capture) {
  // The URLClassLoader cast pattern has no capture group, so its capture is always empty.
  if (capture.empty()) return "8";
  int v = std::atoi(capture.c_str());
  // Example: "class file version 61.0" captures 61, giving "17"; "Requires Java 21" captures 21,
  // which is not above 44 and stays "21".
  return v > 44 ? std::to_string(v - 44) : capture;
}

// A mixin config ("sodium.mixins.json", "mixins.create.json") by its mod's name.
std::string modOfMixinConfig(const std::string& config) {
  std::string name = config;
  // Suffixes are cut in this order. "sodium.mixins.json" loses ".json" and then ".mixins", giving
  // "sodium". "mixins.create.json" loses ".json" and then the prefix, giving "create".
  for (std::string_view cut : {".json", ".mixins", "-mixins", "_mixins"}) {
    if (endsWith(name, cut)) name.resize(name.size() - cut.size());
  }
  if (startsWith(name, "mixins.")) name.erase(0, 7);
  return name;
}

// One line "id: file, file" per mod id that appears under more than one jar entry, in id order
// because std::map sorts its keys.
std::vector<std::string> duplicateMods(const CrashEvidence& e) {
  std::map<std::string, std::vector<std::string>> filesOf;
  for (const ModJar& jar : e.mods) {
    for (const std::string& id : jar.ids) filesOf[id].push_back(jar.file);
  }
  std::vector<std::string> lines;
  for (const auto& [id, files] : filesOf) {
    if (files.size() > 1) lines.push_back(id + ": " + join(files, ", "));
  }
  return lines;
}

// One line per jar whose kinds the current loader does not take; nothing is checked when the
// loader is unknown or Vanilla.
std::vector<std::string> otherLoaderMods(const CrashEvidence& e) {
  static const std::map<std::string, std::string> kindName = {
      {"fabric", "Fabric"}, {"quilt", "Quilt"}, {"forge", "Forge"}, {"neoforge", "NeoForge"}};
  std::vector<std::string> lines;
  if (e.loader.empty() || e.loader == "Vanilla") return lines;
  for (const ModJar& jar : e.mods) {
    if (loaderTakes(e.loader, jar.kinds)) continue;
    std::vector<std::string> names;
    for (const std::string& k : jar.kinds) names.push_back(kindName.at(k));
    lines.push_back(jar.file + "（" + join(names, "/") + " 模组，当前为 " + e.loader + "）");
  }
  return lines;
}

// Order is priority, because diagnose stops at the first cause that matches. Java version and
// memory problems are therefore reported ahead of any mod or graphics cause in the same log.
std::vector<Cause> buildCauses() {
  std::vector<Cause> t;
  t.push_back({"javaVersion",
               rx({R"(UnsupportedClassVersionError: .*class file version (\d+)\.\d+)",
                   R"(requires (?:version |any version between )(\d+)[^ ]* .*\(java\))", R"([Rr]equires Java (\d+))",
                   R"(ClassLoaders\$AppClassLoader cannot be cast to (?:class )?java\.net\.URLClassLoader)"}),
               "Java 版本不符", "需要 Java %s",
               "这个版本需要另一个大版本的 Java 才能运行。把它的 Java 设为自动，启动器会为它选择或下载合适的 Java。",
               "javaAuto"});
  t.back().subjectOf = javaMajorOf;
  t.push_back(
      {"outOfMemory",
       rx({R"(java\.lang\.OutOfMemoryError)", R"(Could not reserve enough space for .*object heap)",
           R"(Invalid maximum heap size)", R"(The specified size exceeds the maximum representable size)",
           R"(There is insufficient memory for the Java Runtime Environment to continue)"}),
       "内存不足", nullptr,
       "游戏可用的内存不够，或设置的最大内存超出了本机或 32 位 Java 能给的大小。在设置里调整最大内存：模组多时调高，"
       "超出本机可用内存或使用 32 位 Java 时调低。",
       "memory"});
  t.push_back({"duplicateMods", rx({R"(Found duplicate mods?)"}), "同一模组装了多份", nullptr,
               "mods 文件夹里有同一模组的多个文件（见下方），只留下最新的一个后再启动。", ""});
  // The folder check runs before this cause's pattern, so duplicates on disk are reported even
  // when no log mentions them.
  t.back().fromMods = duplicateMods;
  t.push_back(
      {"modGameVersion",
       rx({R"(Mod '[^']*' \(([\w.\-]+)\) [^ ]+ requires .* of (?:mod )?'[^']*' \(minecraft\))",
           R"(Mod ID: 'minecraft', Requested by: '([\w.\-]+)')"}),
       "有模组不适用于这个游戏版本", "模组 %s 不适用于这个游戏版本",
       "这个模组是为另一个游戏版本做的（见下方：它要的版本和现在的版本）。下载适用于当前游戏版本的模组文件，或把它移出 "
       "mods 文件夹。",
       "searchMod"});
  // The third pattern puts a quoted mod's id and a bare id in different groups; matchText takes
  // the first non-empty group, so either form names the subject.
  t.push_back(
      {"modDependency",
       rx({R"([Ii]ncompatible mods? (?:found|set))", R"(Missing or unsupported mandatory dependencies)",
           R"(requires (?:any version|version [^ ]+(?: or (?:later|earlier))?|any version between .*?) of (?:mod )?(?:'[^']*' \(([\w.\-]+)\)|([\w.\-]+)))",
           R"(Could not find required mod: [^ ]+ requires \{([\w.\-]+))",
           R"(Mod ID: '([\w.\-]+)', Requested by: '[^']*', Expected range: '[^']*')"}),
       "模组依赖不满足", "缺少前置模组或版本不符：%s",
       "有模组需要另一个模组，或需要它的另一个版本（见下方各行：谁需要什么版本）。安装或更新所需的模组后再启动。",
       "searchMod"});
  t.push_back(
      {"damagedFile",
       rx({R"(java\.util\.zip\.Zip(?:Exception|Error))", R"(Invalid or corrupt jarfile)",
           R"(Could not find or load main class)", R"(error in opening zip file)",
           R"(ClassNotFoundException: (?:net\.minecraft\.client\.main\.Main|net\.minecraft\.launchwrapper\.Launch|cpw\.mods\.bootstraplauncher\.BootstrapLauncher|net\.fabricmc\.loader\.impl\.launch\.knot\.KnotClient)\b)"}),
       "游戏文件损坏", nullptr,
       "有文件不完整或已损坏（常见于下载中断或被其他程序改动）。修复安装会重新校验该版本的每个文件，并重新下载不对的文"
       "件。",
       "repair"});
  t.push_back(
      {"modFailure",
       rx({R"(Mixin apply for mod ([\w.\-]+) failed)", R"(in config \[([^\]]+)\] FAILED during)",
           R"(Could not execute entrypoint stage '\w+' due to errors, provided by '([\w.\-]+)')",
           R"(\(([\w.\-]+)\) has failed to load correctly)", R"(Failed to create mod instance\. ModID: ([\w.\-]+))",
           R"(^-- MOD ([\w.\-]+) --)", R"(Mixin apply failed)", R"(MixinApplyError)", R"(InvalidMixinException)",
           R"(MixinTransformerError)"}),
       "模组加载失败", "模组 %s 加载失败",
       "有模组在启动时出错，常见原因是它与游戏或加载器版本不符，或与其他模组冲突。更新或移除这个模组后再启动。",
       "searchMod"});
  // A mixin config captured from "in config [...]" is renamed to its mod; mod ids from the other
  // patterns pass through unchanged.
  t.back().subjectOf = [](const std::string& capture) {
    return endsWith(capture, ".json") ? modOfMixinConfig(capture) : capture;
  };
  t.push_back(
      {"graphics",
       rx({R"(GLFW error 6554[234])", R"(GLFW error during init)", R"(Pixel format not accelerated)",
           R"(No OpenGL context found in the current thread)", R"(The driver does not appear to support OpenGL)",
           R"(WGL_ARB_create_context_profile is unavailable)", R"(GLX: Failed to create context)",
           R"(Couldn't set pixel format)",
           R"(\[(?:atio6axx|atioglxx|nvoglv32|nvoglv64|ig\w*icd32|ig\w*icd64)\.dll\+)"}),
       "显卡驱动或 OpenGL 出错", nullptr,
       "显卡驱动不支持游戏需要的 OpenGL，或驱动已损坏。请到显卡厂商的网站下载安装最新驱动；笔记本电脑请让 Java "
       "使用独立显卡。",
       "driver"});
  // Has no text patterns, so this cause can only come from otherLoaderMods; being last, every
  // earlier cause is tried first.
  t.push_back(
      {"otherLoaderMods",
       {},
       "有其他加载器的模组",
       nullptr,
       "下方这些模组不是为当前版本的加载器做的，游戏不会加载它们，依赖它们的模组也会出错。换成对应加载器的版本，"
       "或把它们移出 mods 文件夹。",
       ""});
  t.back().fromMods = otherLoaderMods;
  return t;
}

std::string shortLine(std::string line) {
  line.erase(0, line.find_first_not_of(" \t"));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  if (line.size() > kMaxLineChars) {
    line.resize(kMaxLineChars);
    // Not in the middle of a UTF-8 sequence.
    while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80) line.pop_back();
    // After the continuation bytes are removed, a last byte with its high bit set starts a
    // multi-byte character, and it is dropped as well. The last non-ASCII character therefore goes
    // whether or not it was whole, and no partial sequence remains.
    if (!line.empty() && (static_cast<unsigned char>(line.back()) & 0x80)) line.pop_back();
    line += "…";
  }
  return line;
}

// Keeps the first six distinct lines; a line that equals an earlier one after shortening is
// ignored.
void addLine(std::vector<std::string>& lines, const std::string& line) {
  std::string s = shortLine(line);
  if (lines.size() < kMaxLines && std::find(lines.begin(), lines.end(), s) == lines.end()) lines.push_back(s);
}

std::string formatTitle(const char* format, const std::string& subject) { return replaceAll(format, "%s", subject); }

// The subject and its formatted title are used only when the cause has a subjectTitle and a
// subject was found; otherwise the plain title stands and the subject stays empty.
Diagnosis result(const Cause& c, std::vector<std::string> lines, std::string subject) {
  Diagnosis d{c.id, c.title, c.advice, std::move(lines), c.action, ""};
  if (c.subjectTitle && !subject.empty()) {
    d.title = formatTitle(c.subjectTitle, subject);
    d.subject = std::move(subject);
  }
  if (d.action == "searchMod" && d.subject.empty()) d.action = "openLog";
  return d;
}

// Keeps scanning every line after the first hit to gather evidence lines, and on each line only
// the first matching pattern counts. The subject comes from the first matched line that yields a
// non-empty one.
std::optional<Diagnosis> matchText(const Cause& c, const std::vector<const std::string*>& texts) {
  std::vector<std::string> lines;
  std::string subject;
  bool found = false;
  for (const std::string* text : texts) {
    for (const std::string& raw : split(*text, '\n')) {
      std::string line = raw.size() > kMaxMatchedChars ? raw.substr(0, kMaxMatchedChars) : raw;
      for (const std::regex& p : c.patterns) {
        std::smatch m;
        if (!std::regex_search(line, m, p)) continue;
        found = true;
        addLine(lines, line);
        if (subject.empty()) {
          std::string capture;
          for (size_t i = 1; i < m.size() && capture.empty(); ++i) capture = m[i].str();
          if (c.subjectOf) {
            subject = c.subjectOf(capture);
          } else {
            subject = capture;
          }
        }
        break;
      }
    }
  }
  if (!found) return std::nullopt;
  return result(c, std::move(lines), std::move(subject));
}

// The game's own words for a crash it reported: its description line and
// the error under it.
std::optional<Diagnosis> fromCrashReport(const std::string& report) {
  // The lines are non-empty, so the line after the description is the first text under it;
  // "Description: " is 13 characters long.
  std::vector<std::string> lines = nonEmptyLines(report);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!startsWith(lines[i], "Description: ")) continue;
    std::string description = trimSpace(lines[i].substr(13));
    Diagnosis d{"crashReport",
                "游戏崩溃：" + description,
                "游戏写下了崩溃报告，但它不是已知的原因。查看日志里的报告，或导出诊断信息发给别人求助。",
                {shortLine(lines[i])},
                "openLog",
                ""};
    if (i + 1 < lines.size()) d.lines.push_back(shortLine(lines[i + 1]));
    return d;
  }
  return std::nullopt;
}

// A time that cannot be read becomes the oldest possible time, so a missing file never counts as
// written during the run.
std::filesystem::file_time_type writeTime(const std::filesystem::path& p) {
  std::error_code ec;
  auto t = std::filesystem::last_write_time(p, ec);
  return ec ? std::filesystem::file_time_type::min() : t;
}

// The newest file in `dir` whose name starts with `prefix`, written since `since`.
std::string newestSince(const std::string& dir, std::string_view prefix, std::filesystem::file_time_type since) {
  // Starting at `since` keeps older files out; on equal times, the file listed later wins.
  std::string best;
  auto bestTime = since;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(toPath(dir), ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec) || !startsWith(pathText(it->path().filename()), prefix)) continue;
    auto t = writeTime(it->path());
    if (t >= bestTime) {
      bestTime = t;
      best = pathText(it->path());
    }
  }
  return best;
}

}  // namespace

const std::vector<Cause>& knownCauses() {
  static const std::vector<Cause> causes = buildCauses();
  return causes;
}

// Texts are searched in this order: printed output, latest.log, crash report. Because each cause's
// mods check runs before its patterns, a folder finding for an earlier cause beats a text match
// for a later one.
std::optional<Diagnosis> diagnose(const CrashEvidence& e) {
  const std::vector<const std::string*> texts = {&e.output, &e.latestLog, &e.crashReport};
  for (const Cause& c : knownCauses()) {
    if (c.fromMods) {
      std::vector<std::string> lines = c.fromMods(e);
      if (!lines.empty()) {
        std::vector<std::string> shown;
        for (const std::string& l : lines) addLine(shown, l);
        return result(c, std::move(shown), "");
      }
    }
    if (auto d = matchText(c, texts)) return d;
  }
  return fromCrashReport(e.crashReport);
}

// When the file is longer than maxBytes, reading starts at its last maxBytes and the partial first
// line is dropped; a tail with no newline is dropped whole. Example: a 300 KiB file read with 256
// KiB starts at 44 KiB. gcount trims the string if fewer bytes arrive.
std::string readTail(const std::string& path, size_t maxBytes) {
  std::ifstream f(toPath(path), std::ios::binary | std::ios::ate);
  if (!f) return "";
  std::streamoff end = f.tellg();
  std::streamoff start = std::max<std::streamoff>(0, end - static_cast<std::streamoff>(maxBytes));
  f.seekg(start);
  std::string text(static_cast<size_t>(end - start), '\0');
  f.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(f.gcount()));
  if (start > 0) {
    size_t nl = text.find('\n');
    text.erase(0, nl == std::string::npos ? text.size() : nl + 1);
  }
  return text;
}

CrashEvidence gatherEvidence(const std::string& gameDir, std::string output, std::string loader,
                             std::filesystem::file_time_type since) {
  CrashEvidence e;
  e.output = std::move(output);
  e.loader = std::move(loader);
  if (gameDir.empty()) return e;
  const std::string latest = joinPath(gameDir, "logs", "latest.log");
  // A latest.log older than `since` belongs to an earlier launch and is ignored.
  if (writeTime(toPath(latest)) >= since) e.latestLog = readTail(latest, kLogTailBytes);
  std::string report = newestSince(joinPath(gameDir, "crash-reports"), "crash-", since);
  // When there is no new crash report, the JVM's hs_err_pid file in the game folder is used
  // instead.
  if (report.empty()) report = newestSince(gameDir, "hs_err_pid", since);
  if (!report.empty()) e.crashReport = readTail(report, kReportBytes);
  // The mods folder is read regardless of file times.
  e.mods = readModsFolder(joinPath(gameDir, "mods"));
  return e;
}

}  // namespace jev
