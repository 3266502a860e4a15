/*
 * Removes one installed version's directory after two checks: installedVersionDir confirms that
 * the id is a usable file name and that a real directory, not a link, exists under the resolved
 * versions folder, and versionsInheriting reads each sibling directory's JSON for an inheritsFrom
 * equal to the id. RemoveVersion runs both checks first and deletes only when both pass, so a
 * version that another installed one names in inheritsFrom is refused.
 */
#include "core/remove_version.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/fs.h"
#include "core/isolation.h"
#include "core/installed.h"
#include "core/version.h"

namespace jev {
namespace {

namespace fs = std::filesystem;

std::string versionsDir(const std::string& gameDir) { return joinPath(resolveRootDir(gameDir), "versions"); }

// The inheritsFrom of version `name`'s JSON, or "" when it has none or cannot
// be read.
std::string inheritsFromOf(const std::string& root, const std::string& name) {
  // Any failure to read or parse yields "", so an unreadable sibling counts as not inheriting;
  // parsing with exceptions off returns a discarded value, which is_object rejects.
  Result<std::string> text = readFile(versionJSONPath(root, name));
  if (!text) return "";
  nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
  if (!doc.is_object()) return "";
  auto it = doc.find("inheritsFrom");
  return it != doc.end() && it->is_string() ? it->get<std::string>() : "";
}

std::string joinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : "、") + n;
  return out;
}

}  // namespace

Result<std::string> installedVersionDir(const std::string& gameDir, const std::string& id) {
  // "." passes the file name check but names the versions directory itself.
  if (id == ".") return Error("版本 id 不可用: 不可用作文件名的 id: \".\"");
  if (Status s = checkFileNameID(id); !s) return Error::wrap("版本 id 不可用", s.error());
  std::string dir = joinPath(versionsDir(gameDir), id);
  std::error_code ec;
  // symlink_status does not follow links, so a link named id reports its own type and is refused;
  // a status error also gives a non-directory and the same refusal.
  if (!fs::is_directory(fs::symlink_status(toPath(dir), ec)))
    return Error("版本 " + id + " 不存在: 找不到文件夹 " + dir);
  return dir;
}

std::vector<std::string> versionsInheriting(const std::string& gameDir, const std::string& id) {
  std::vector<std::string> out;
  std::error_code ec;
  // An error ends the walk, and the names collected so far are returned.
  for (fs::directory_iterator it(toPath(versionsDir(gameDir)), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    // Links are skipped here too, matching installedVersionDir, which treats a link as absent.
    if (!it->is_directory(typeEc) || it->is_symlink(typeEc)) continue;
    std::string name = pathText(it->path().filename());
    if (name != id && inheritsFromOf(resolveRootDir(gameDir), name) == id) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

Status RemoveVersion(const std::string& gameDir, const std::string& id) {
  Result<std::string> dir = installedVersionDir(gameDir, id);
  if (!dir) return dir.error();
  // Checked before anything is deleted, so a refusal removes nothing; joinNames lists the heirs
  // with 、, e.g. a、b.
  if (std::vector<std::string> heirs = versionsInheriting(gameDir, id); !heirs.empty()) {
    return Error("版本 " + id + " 不能删除: " + joinNames(heirs) + " 继承自它，请先删除这些版本");
  }
  std::error_code ec;
  fs::remove_all(toPath(*dir), ec);
  if (ec) return Error("删除版本 " + id + " 失败: " + ec.message());
  return {};
}

}  // namespace jev
