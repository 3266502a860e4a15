/*
 * Reads the loader list of a Fabric-style meta service, picks a loader from it and builds the URL
 * of a loader profile. It also finds the Fabric API release for a Minecraft version. That release
 * is chosen from the versions listed in the Fabric Maven metadata XML, narrowed by how closely
 * their build suffix names the game version and ordered with compareVersion. The chosen jar is
 * then downloaded into the mods directory. The two version comparers are shared by that ordering
 * and can be called on their own.
 */
#include "core/fabric.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "core/fs.h"
#include "core/http.h"
#include "core/libraries.h"
#include "core/maven_sha1.h"

namespace jev {
namespace {

const char* kFabricAPIMetadataPath = "net/fabricmc/fabric-api/fabric-api/maven-metadata.xml";

// The leading integer of one version part; 0 when it has none or overflows.
long long leadingNumber(const std::string& part) {
  // strtoll reads only the leading digits, so "2-pre" gives 2 and "rc1" gives 0.
  if (part.empty()) return 0;
  errno = 0;
  char* end = nullptr;
  long long n = std::strtoll(part.c_str(), &end, 10);
  if (end == part.c_str() || errno == ERANGE) return 0;
  return n;
}

}  // namespace

Result<std::vector<FabricLoaderVersion>> FetchMetaLoaders(const MetaLoader& meta) {
  Result<std::string> body = httpGet(std::string(meta.host) + meta.api + "/versions/loader");
  if (!body) return body.error();
  std::vector<FabricLoaderVersion> out;
  try {
    nlohmann::json j = nlohmann::json::parse(*body);
    // An entry without a string "version" is skipped. An entry without a boolean "stable" keeps
    // the default of FabricLoaderVersion. A parse error is caught below and returned as an error.
    if (!j.is_array()) return Error(strfmt("%s Loader 列表应为数组", meta.name));
    for (const auto& e : j) {
      FabricLoaderVersion v;
      if (e.contains("version") && e["version"].is_string()) v.Version = e["version"].get<std::string>();
      if (e.contains("stable") && e["stable"].is_boolean()) v.Stable = e["stable"].get<bool>();
      if (!v.Version.empty()) out.push_back(std::move(v));
    }
  } catch (const std::exception& e) {
    return Error(e.what());
  }
  return out;
}

std::string newestMetaLoader(const MetaLoader& meta, const std::vector<FabricLoaderVersion>& list) {
  if (list.empty()) return "";
  // For Quilt, the first entry in list order whose version has no '-' is taken. When every entry
  // has a '-', the front of the list is taken, as it is for other services.
  if (std::string(meta.name) == kQuiltMeta.name) {
    for (const FabricLoaderVersion& v : list) {
      if (v.Version.find('-') == std::string::npos) return v.Version;
    }
  }
  return list.front().Version;
}

std::string MetaProfileURL(const MetaLoader& meta, const std::string& gameVer, const std::string& loaderVer) {
  return std::string(meta.host) + meta.api + "/versions/loader/" + gameVer + "/" + loaderVer + "/profile/json";
}

int compareNumericVersion(const std::string& a, const std::string& b) {
  std::vector<std::string> pa = split(a, '.'), pb = split(b, '.');
  // A missing part counts as 0, so "1.20" equals "1.20.0". Anything after a part's leading digits
  // is ignored, so "1.2a" equals "1.2".
  size_t n = std::max(pa.size(), pb.size());
  for (size_t i = 0; i < n; ++i) {
    long long x = i < pa.size() ? leadingNumber(pa[i]) : 0;
    long long y = i < pb.size() ? leadingNumber(pb[i]) : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

int compareVersion(const std::string& a, const std::string& b) {
  // The build part after '+' is compared only when both versions have one and their parts before
  // it are equal. "0.92.0+1.20.1" against "0.92.0+1.20.4" compares 1.20.1 with 1.20.4 and gives
  // -1. "0.92.0" against "0.92.0+1.20.1" gives 0.
  size_t pa = a.find('+'), pb = b.find('+');
  int cmp = compareNumericVersion(a.substr(0, pa), b.substr(0, pb));
  if (cmp != 0 || pa == std::string::npos || pb == std::string::npos) return cmp;
  return compareNumericVersion(a.substr(pa + 1), b.substr(pb + 1));
}

Result<std::string> fetchFabricAPIMetadata() {
  HttpRequest req;
  req.url = std::string(kFabricMavenBase) + kFabricAPIMetadataPath;
  req.headers.emplace_back("User-Agent", std::string("JEVLauncher/") + JEV_VERSION);
  Result<HttpResponse> r = httpDo(req);
  if (!r) return Error::wrap("请求 Fabric API 元数据失败", r.error());
  // The error for a non-200 answer carries refusalCode, which is worked out from both the status
  // and the body.
  if (r->status != 200)
    return Error(strfmt("Fabric API 元数据返回状态码 %ld", r->status), ErrorKind::Other,
                 refusalCode(r->status, r->body));
  return std::move(r->body);
}

Result<std::string> GetLatestFabricAPIVersion(const std::string& mcVersion) {
  Result<std::string> body = fetchFabricAPIMetadata();
  if (!body) return body.error();

  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(body->data(), body->size());
  if (!parsed) {
    std::string excerpt = body->size() <= 200 ? *body : body->substr(0, 200) + "...";
    return Error(strfmt("解析 Fabric API 元数据失败: %s（前200字符：%s）", parsed.description(), excerpt.c_str()));
  }
  std::vector<std::string> versions;
  // pugixml returns empty nodes for missing elements, so metadata of another shape yields no
  // versions and ends in the error below.
  for (pugi::xml_node v : doc.document_element().child("versioning").child("versions").children("version")) {
    versions.emplace_back(v.text().get());
  }
  if (versions.empty()) return Error("Fabric API 元数据为空（可能是 Maven 源返回了非 XML 内容）");

  auto pick = [&](auto matches) {
    std::vector<std::string> out;
    std::copy_if(versions.begin(), versions.end(), std::back_inserter(out), matches);
    return out;
  };
  // Candidates are searched in three tiers, each used only when the one before found nothing. For
  // mcVersion "1.20.1", the first tier takes versions ending in "+1.20.1". The second takes any
  // version containing "+1.20", such as "x+1.20.4". The last takes any version containing "1.20.1"
  // anywhere.
  const std::string strictSuffix = "+" + mcVersion;
  std::vector<std::string> candidates = pick([&](const std::string& v) { return endsWith(v, strictSuffix); });
  std::vector<std::string> parts = split(mcVersion, '.');
  if (candidates.empty() && parts.size() >= 2) {
    const std::string loosePrefix = "+" + parts[0] + "." + parts[1];
    candidates = pick([&](const std::string& v) { return contains(v, loosePrefix); });
  }
  if (candidates.empty()) candidates = pick([&](const std::string& v) { return contains(v, mcVersion); });
  if (candidates.empty()) {
    return Error(strfmt("未找到与 Minecraft %s 兼容的 Fabric API 版本（共 %d 个版本可选）", mcVersion.c_str(),
                        static_cast<int>(versions.size())));
  }
  // Stable: among equal versions the later one in the document wins.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const std::string& x, const std::string& y) { return compareVersion(x, y) < 0; });
  // After the ascending sort the back is the highest version.
  return candidates.back();
}

std::string FabricAPIURL(const std::string& apiVersion) {
  return std::string(kFabricMavenBase) + "net/fabricmc/fabric-api/fabric-api/" + apiVersion + "/fabric-api-" +
         apiVersion + ".jar";
}

Result<std::string> DownloadFabricAPI(const std::string& mcVersion, const std::string& modsDir, const Downloader& dl) {
  Result<std::string> version = GetLatestFabricAPIVersion(mcVersion);
  if (!version) return version.error();
  std::string dest = joinPath(modsDir, "fabric-api-" + *version + ".jar");
  // The version names a file: it must stay a plain name inside the mods directory.
  if (!staysInside("fabric-api-" + *version + ".jar") || contains(*version, "/")) {
    return Error("Fabric API 版本名无效: " + *version);
  }
  if (Status s = downloadVerified(dl, FabricAPIURL(*version), dest); !s) {
    return Error::wrap("下载 Fabric API 失败", s.error());
  }
  return dest;
}

}  // namespace jev
