#include "core/player_error.h"

#include <algorithm>
#include <vector>

#include "base/text.h"

namespace jev {
namespace {

struct Wording {
  const char* message;  // "" for a code without words of its own
  bool retry;
};

// What each code tells the player. A failure on the way to a server may pass
// on another try or from another source.
Wording wordingFor(ErrorCode code) {
  switch (code) {
    case ErrorCode::Offline:
      return {"网络连接中断：请检查网络后重试，或在设置中换一个下载源。", true};
    case ErrorCode::NameNotResolved:
      return {"找不到服务器的地址：请检查网络连接（以及 DNS、代理设置）后重试，或在设置中换一个下载源。", true};
    case ErrorCode::ConnectionRefused:
      return {"无法连接到服务器：请检查网络后重试，或在设置中换一个下载源。", true};
    case ErrorCode::Timeout:
      return {"服务器长时间没有响应：网络可能较慢或不稳定，请稍后重试，或在设置中换一个下载源。", true};
    case ErrorCode::ServerError:
      return {"下载源暂时不可用（服务器出错）：请稍后重试，或在设置中换一个下载源。", true};
    case ErrorCode::NotFound:
      return {"下载源上找不到需要的文件：请稍后重试，或在设置中换一个下载源。", true};
    case ErrorCode::HttpStatus:
      return {"服务器拒绝了请求：请稍后重试，或在设置中换一个下载源。", true};
    case ErrorCode::ErrorPage:
      return {"服务返回了错误页面而不是数据，可能正在维护：请稍后重试，或在设置中换一个下载源。", true};
    case ErrorCode::DiskFull:
      return {"磁盘空间不足：请清理磁盘，或在设置中把游戏目录换到空间更多的磁盘，然后再试。", false};
    case ErrorCode::PermissionDenied:
      return {"没有权限写入文件：请在设置中把游戏目录换到可以写入的文件夹，或检查该文件夹的权限。", false};
    case ErrorCode::Verification:
      return {"文件校验失败，文件已损坏或被改动：请在设置中换一个下载源后再试。", false};
    case ErrorCode::JavaMissing:
      return {"找不到可用的 Java：请在设置中打开「自动下载 Java」，或选择一个已安装的 Java。", false};
    case ErrorCode::JavaTooOld:
      return {"所选的 Java 版本过低：请在设置或版本设置中选择更新的 Java，或改为自动选择。", false};
    case ErrorCode::Installer:
      return {"加载器的安装程序运行失败：请换一个加载器版本再试，详情中有安装程序的输出。", false};
    case ErrorCode::Unknown:
      break;
  }
  return {"", false};
}

// The part of `text` before a web page's markup.
std::string_view beforeMarkup(std::string_view text) {
  std::string lower = lowerASCII(text);
  size_t cut = std::string::npos;
  for (const char* tag : {"<!doctype", "<html", "<head", "<body"}) cut = std::min(cut, lower.find(tag));
  if (cut == std::string::npos) return text;
  std::string_view kept = text.substr(0, cut);
  while (!kept.empty() && (kept.back() == ' ' || kept.back() == ':' || kept.back() == '\n')) kept.remove_suffix(1);
  return kept;
}

// Whether `part` says nothing that `next` does not say again after it.
bool repeatedBy(const std::string& part, const std::string& next) {
  return next == part || startsWith(next, part + " ");
}

}  // namespace

std::string cleanDetail(std::string_view text) {
  std::string_view kept = beforeMarkup(text);
  std::vector<std::string> parts;
  // The chain's parts are joined by ": " (Error::wrap) or a full-width colon.
  size_t from = 0;
  while (from <= kept.size()) {
    size_t ascii = kept.find(": ", from);
    size_t wide = kept.find("：", from);
    size_t at = std::min(ascii, wide);
    if (at == std::string_view::npos) {
      parts.emplace_back(kept.substr(from));
      break;
    }
    parts.emplace_back(kept.substr(from, at - from));
    from = at + (at == ascii ? 2 : std::string_view("：").size());
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); i++) {
    if (i + 1 < parts.size() && repeatedBy(parts[i], parts[i + 1])) continue;
    if (!out.empty()) out += ": ";
    out += parts[i];
  }
  return out;
}

PlayerError playerError(const Error& e) {
  PlayerError p;
  p.detail = cleanDetail(e.message());
  ErrorCode code = e.code();
  if (code == ErrorCode::Unknown) {
    // A kind says at least which side failed.
    switch (e.kind()) {
      case ErrorKind::Transient:
        p.message = "网络请求失败：请检查网络后重试，或在设置中换一个下载源。";
        p.retry = true;
        return p;
      case ErrorKind::Verification:
        code = ErrorCode::Verification;
        break;
      case ErrorKind::LocalFile:
        p.message = "读写文件失败：请检查游戏目录所在的磁盘和文件夹权限，然后再试。";
        return p;
      case ErrorKind::Cancelled:
        p.message = "已取消。";
        return p;
      case ErrorKind::Other:
        break;
    }
  }
  if (Wording w = wordingFor(code); *w.message) {
    p.message = w.message;
    p.retry = w.retry;
    return p;
  }
  // Told in its own words: its first line.
  std::string first = p.detail.substr(0, p.detail.find('\n'));
  p.message = first.empty() ? "发生了未知错误：请查看日志。" : first;
  return p;
}

}  // namespace jev
