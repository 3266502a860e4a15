/*
 * Turns the JVM argument entries of an inheriting version into command-line arguments. It decodes
 * the plain string entries, drops classpath and library-path flags, and fills the placeholders of
 * the rest.
 */
#include "core/jvm_args.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "base/text.h"
#include "platform/system.h"

namespace jev {
namespace {

// One pass, left to right; inserted values are never scanned again.
std::string fillJVMPlaceholders(const std::string& arg, const LaunchOptions& opt) {
  // ${classpath} joins the entries with the platform's separator.
  const std::vector<std::pair<std::string_view, std::string>> table = {
      {"${library_directory}", opt.LibrariesDir},
      {"${classpath_separator}", platform::kClasspathSeparator},
      {"${version_name}", opt.VersionName},
      {"${natives_directory}", opt.NativesDir},
      {"${launcher_name}", "JEV Launcher"},
      {"${launcher_version}", JEV_VERSION},
      {"${classpath}", join(opt.Classpath, platform::kClasspathSeparator)},
  };
  return substituteOnce(arg, table);
}

}  // namespace

std::vector<std::string> versionJVMArgs(const LaunchOptions& opt) {
  std::vector<std::string> out;
  if (!opt.VersionDetail || opt.VersionDetail->InheritsFrom.empty()) return out;
  std::vector<std::string> plain;
  for (const std::string& el : opt.VersionDetail->Arguments.JVM) {
    // Entries are held as JSON texts, and only those opening with a quote are strings. A parse
    // failure drops the entry.
    if (el.empty() || el.front() != '"') continue;  // conditional entries
    try {
      plain.push_back(nlohmann::json::parse(el).get<std::string>());
    } catch (const std::exception&) {
    }
  }
  for (size_t i = 0; i < plain.size(); ++i) {
    const std::string& a = plain[i];
    // Skipping i here, along with the loop's own increment, drops both the flag and its value. A
    // trailing flag with no value just ends the loop.
    if (a == "-cp" || a == "-classpath" || a == "--class-path") {
      ++i;  // and its value
      continue;
    }
    if (a == "${classpath}" || startsWith(a, "-Djava.library.path=")) continue;
    out.push_back(fillJVMPlaceholders(a, opt));
  }
  return out;
}

}  // namespace jev
