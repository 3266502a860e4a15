#include "core/settings_check.h"

#include <random>

#include "base/text.h"
#include "core/defaults.h"
#include "core/fs.h"
#include "core/isolation.h"
#include "core/player_error.h"
#include "platform/file.h"

namespace jev {
namespace {

// Whether a file can be made in the folder `dir`: one is, and removed.
Status probeWritable(const std::string& dir) {
  std::random_device rd;
  std::string probe = joinPath(dir, strfmt(".jev-write-test-%08x", rd()));
  auto f = platform::openFile(probe, platform::OpenMode::WriteNew);
  if (!f) return f.error();
  (void)f->close();
  return platform::removeFile(probe);
}

// Why the game directory cannot be used, or "".
std::string gameDirProblem(const std::string& setting) {
  std::string dir = resolveRootDir(setting);
  if (platform::isDirectory(dir)) {
    Status s = probeWritable(dir);
    return s ? "" : "游戏目录无法写入：" + playerError(s.error()).message;
  }
  if (isRegularFile(dir)) return "这个路径是一个文件，不是文件夹";
  // Made at the first install: the nearest folder that exists must take it.
  std::string parent = dirName(dir);
  while (!platform::isDirectory(parent)) {
    if (isRegularFile(parent)) return "路径中的 " + parent + " 是一个文件，不是文件夹";
    std::string up = dirName(parent);
    if (up == parent) return "找不到这个路径所在的磁盘";
    parent = up;
  }
  Status s = probeWritable(parent);
  return s ? "" : "无法在 " + parent + " 中创建游戏目录：" + playerError(s.error()).message;
}

}  // namespace

std::vector<SettingProblem> checkSettings(const Settings& s, int64_t machineMB) {
  std::vector<SettingProblem> out;
  // 0 is "the default" for each number, as the launcher reads them.
  if (s.Concurrency < 0 || s.Concurrency > kMaxConcurrency)
    out.push_back({"concurrency", strfmt("最大并发数应在 1 ~ %d 之间", kMaxConcurrency)});
  const int64_t limit = machineMB > 0 ? machineMB : kMaxMemoryBoundMB;
  const int64_t maxMem = s.DefaultMaxMem == 0 ? kDefaultMaxMemMB : s.DefaultMaxMem;
  if (maxMem < kMinMaxMemoryMB) {
    out.push_back({"defaultMaxMem", strfmt("最大内存至少为 %lld MB", static_cast<long long>(kMinMaxMemoryMB))});
  } else if (maxMem > limit) {
    out.push_back({"defaultMaxMem", machineMB > 0
                                        ? strfmt("最大内存不能超过本机内存（%lld MB）", static_cast<long long>(limit))
                                        : strfmt("最大内存不能超过 %lld MB", static_cast<long long>(limit))});
  }
  if (s.DefaultMinMem < 0) {
    out.push_back({"defaultMinMem", "最小内存不能小于 0"});
  } else if (s.DefaultMinMem > maxMem) {
    out.push_back({"defaultMinMem", "最小内存不能大于最大内存"});
  }
  if (std::string why = gameDirProblem(s.GameDir); !why.empty()) out.push_back({"gameDir", why});
  return out;
}

}  // namespace jev
