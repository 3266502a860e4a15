#include "core/maven_sha1.h"

#include "base/text.h"
#include "core/hash.h"
#include "core/http.h"

namespace jev {

Result<std::string> fetchPublishedSHA1(const std::string& url) {
  // A digest file is one line; anything much larger is not one.
  Result<std::string> body = httpGet(url + ".sha1", "", 4096);
  if (!body) return Error::wrap("获取校验值失败 " + url + ".sha1", body.error());
  // The file holds the digest, sometimes followed by a file name.
  std::string digest = lowerASCII(trimSpace(*body).substr(0, 40));
  if (!isSha1Hex(digest)) return Error("校验值格式错误 " + url + ".sha1");
  return digest;
}

Status downloadVerified(const Downloader& dl, const std::string& url, const std::string& dest) {
  Result<std::string> sha1 = fetchPublishedSHA1(url);
  if (!sha1) return Error::wrap("无法校验文件，已拒绝使用", sha1.error());
  return dl.Download(url, dest, *sha1);
}

}  // namespace jev
