/*
 * Searches CurseForge projects and fetches their files through the service at MCIMBase, decodes
 * the JSON replies into the CurseForge structs, and converts those into mHit and mVersion records.
 * Requests go out through httpDo or httpGetDirect; a transport failure or a reply that fails to
 * decode becomes an error with its own message, and the httpDo requests also refuse any status but
 * 200. readMod and readFile do the decoding with the svc readers, readMod calling readFile for
 * each latest file, and the cf helpers translate loader names, resource types and release types to
 * and from the service's numbers.
 */
#include "core/curseforge.h"

#include <algorithm>
#include <cctype>

#include "core/http.h"
#include "core/service_json.h"
#include "base/text.h"
#include "core/url_query.h"

namespace jev {
namespace {

using svc::json;

// Matched against lowercased gameVersions entries in toModrinthVersion to tell a file's loaders
// from its game versions.
const std::vector<std::string> loaderNames = {"fabric", "forge", "neoforge", "quilt"};

// What the proxy may send beyond 200 bytes is cut, so a whole error page never lands in a message.
std::string truncate(const std::string& s) { return s.size() > 200 ? s.substr(0, 200) + "..." : s; }

CurseForgeFile readFile(const json& j) {
  svc::requireObject(j, "file");
  CurseForgeFile f;
  // A null file gives a default one whose ID is 0, which GetCurseForgeFile treats as no answer.
  if (j.is_null()) return f;
  svc::readInt(j, "id", f.ID);
  svc::readInt(j, "modId", f.ModID);
  svc::readText(j, "displayName", f.DisplayName);
  svc::readText(j, "fileName", f.FileName);
  svc::readInt(j, "releaseType", f.ReleaseType);
  svc::readInt(j, "fileStatus", f.FileStatus);
  svc::readText(j, "downloadUrl", f.DownloadURL);
  svc::readText(j, "fileDate", f.FileDate);
  svc::readInt(j, "fileLength", f.FileLength);
  svc::readInt(j, "downloadCount", f.DownloadCount);
  svc::readTextList(j, "gameVersions", f.GameVersions);
  bool present = false;
  svc::forEach(j, "hashes", present, [&](const json& h) {
    svc::requireObject(h, "hashes");
    CurseForgeHash hash;
    // A null hash or dependency entry is still pushed, default-valued, so the lists keep one item
    // per array element.
    if (!h.is_null()) {
      svc::readText(h, "value", hash.Value);
      svc::readInt(h, "algo", hash.Algo);
    }
    f.Hashes.push_back(std::move(hash));
  });
  svc::forEach(j, "dependencies", present, [&](const json& d) {
    svc::requireObject(d, "dependencies");
    CurseForgeDependency dep;
    if (!d.is_null()) {
      svc::readInt(d, "modId", dep.ModID);
      svc::readInt(d, "relationType", dep.RelationType);
    }
    f.Dependencies.push_back(dep);
  });
  return f;
}

CurseForgeMod readMod(const json& j) {
  svc::requireObject(j, "data");
  CurseForgeMod m;
  if (j.is_null()) return m;
  svc::readInt(j, "id", m.ID);
  svc::readInt(j, "gameId", m.GameID);
  svc::readText(j, "name", m.Name);
  svc::readText(j, "slug", m.Slug);
  svc::readText(j, "summary", m.Summary);
  svc::readInt(j, "downloadCount", m.DownloadCount);
  svc::readText(j, "dateModified", m.DateModified);
  svc::readText(j, "dateCreated", m.DateCreated);
  // Logo links are read only when logo is an object; otherwise both stay at their defaults.
  if (const json* logo = svc::object(j, "logo")) {
    svc::readText(*logo, "thumbnailUrl", m.LogoThumbnailURL);
    svc::readText(*logo, "url", m.LogoURL);
  }
  bool present = false;
  svc::forEach(j, "categories", present, [&](const json& c) {
    svc::requireObject(c, "categories");
    CurseForgeCategory cat;
    if (!c.is_null()) {
      svc::readInt(c, "id", cat.ID);
      svc::readText(c, "name", cat.Name);
    }
    m.Categories.push_back(std::move(cat));
  });
  // Each latest file goes through readFile, so a null one becomes a file with ID 0.
  svc::forEach(j, "latestFiles", present, [&](const json& f) { m.LatestFiles.push_back(readFile(f)); });
  return m;
}

}  // namespace

// Case-insensitive: "Forge" and "forge" both give 1. Any other name, empty included, gives 0,
// which curseForgeSearchQuery takes as no loader filter.
int cfLoaderToNum(const std::string& loader) {
  std::string l = lowerASCII(loader);
  if (l == "forge") return 1;
  if (l == "fabric") return 4;
  if (l == "quilt") return 5;
  if (l == "neoforge") return 6;
  return 0;
}

// Exact, case-sensitive names; any other type gives 0, which leaves the search without a classId
// filter.
int cfClassID(const std::string& resType) {
  if (resType == "mod") return 6;
  if (resType == "modpack") return 4471;
  if (resType == "datapack") return 6945;
  if (resType == "resourcepack") return 12;
  if (resType == "shader") return 6552;
  return 0;
}

// Only 2 and 3 differ; 1, 0 and every other value count as a release.
std::string cfVersionType(int64_t releaseType) {
  if (releaseType == 2) return "beta";
  if (releaseType == 3) return "alpha";
  return "release";
}

std::string curseForgeSearchQuery(const std::string& query, const std::string& gameVersion, const std::string& loader,
                                  int64_t classID, int64_t offset, int64_t limit) {
  // offset and limit become the index and pageSize parameters; these fixed parameters come first
  // in this order, then the optional ones as appended below.
  std::vector<std::pair<std::string, std::string>> params = {{"gameId", "432"},
                                                             {"searchFilter", query},
                                                             {"index", std::to_string(offset)},
                                                             {"pageSize", std::to_string(limit)},
                                                             {"sortField", "1"},
                                                             {"sortOrder", "desc"}};
  // Filters are added only when given: with gameVersion "1.20.1", loader "Fabric" and classID 6,
  // the query ends with gameVersion, modLoaderType=4 and classId=6; an unknown loader or a classID
  // of 0 adds nothing.
  if (!gameVersion.empty()) params.emplace_back("gameVersion", gameVersion);
  if (int n = cfLoaderToNum(loader); n > 0) params.emplace_back("modLoaderType", std::to_string(n));
  if (classID > 0) params.emplace_back("classId", std::to_string(classID));
  return encodeQuery(std::move(params));
}

Result<CurseForgeSearchResponse> decodeCurseForgeSearch(const std::string& body) {
  CurseForgeSearchResponse r;
  Status st = svc::decode(body, [&](const json& doc) {
    svc::requireObject(doc, "(顶层)");
    // A null document yields an empty result; a missing pagination object leaves its counts at
    // their defaults.
    if (doc.is_null()) return;
    bool present = false;
    svc::forEach(doc, "data", present, [&](const json& m) { r.Data.push_back(readMod(m)); });
    if (const json* p = svc::object(doc, "pagination")) {
      svc::readInt(*p, "index", r.Pagination.Index);
      svc::readInt(*p, "pageSize", r.Pagination.PageSize);
      svc::readInt(*p, "resultCount", r.Pagination.ResultCount);
      svc::readInt(*p, "totalCount", r.Pagination.TotalCount);
    }
  });
  if (!st) return st.error();
  return r;
}

Result<std::vector<CurseForgeFile>> decodeCurseForgeFiles(const std::string& body) {
  std::vector<CurseForgeFile> files;
  Status st = svc::decode(body, [&](const json& doc) {
    svc::requireObject(doc, "(顶层)");
    if (doc.is_null()) return;
    bool present = false;
    svc::forEach(doc, "data", present, [&](const json& f) { files.push_back(readFile(f)); });
  });
  if (!st) return st.error();
  return files;
}

Result<CurseForgeSearchResponse> SearchCurseForge(const std::string& query, const std::string& gameVersion,
                                                  const std::string& loader, int64_t classID, int64_t offset,
                                                  int64_t limit) {
  HttpRequest req;
  req.url = MCIMBase + "/curseforge/v1/mods/search?" +
            curseForgeSearchQuery(query, gameVersion, loader, classID, offset, limit);
  req.headers = {{"User-Agent", CommunityUserAgent}, {"Accept", "application/json"}};
  Result<HttpResponse> resp = httpDo(req);
  if (!resp) return Error::wrap("请求 CurseForge (MCIM) 失败", resp.error());
  // Any status but 200 is an error quoting the status and at most 200 bytes of the body.
  if (resp->status != 200)
    return Error(strfmt("CurseForge (MCIM) 返回 %ld: %s", resp->status, truncate(resp->body).c_str()));
  Result<CurseForgeSearchResponse> r = decodeCurseForgeSearch(resp->body);
  if (!r) return Error::wrap("解析 CurseForge 响应失败", r.error());
  return r;
}

Result<std::vector<CurseForgeFile>> GetCurseForgeFiles(int64_t modID) {
  // Only the body comes back, so this function checks no status itself; decoding then decides.
  Result<std::string> body =
      httpGetDirect(strfmt("%s/curseforge/v1/mods/%lld/files", MCIMBase.c_str(), static_cast<long long>(modID)));
  if (!body) return Error::wrap("获取 CurseForge 文件列表失败", body.error());
  Result<std::vector<CurseForgeFile>> files = decodeCurseForgeFiles(*body);
  if (!files) return Error::wrap("解析 CurseForge 文件列表失败", files.error());
  return files;
}

Result<std::vector<CurseForgeFile>> GetCurseForgeFilesByID(const std::vector<int64_t>& fileIDs) {
  HttpRequest req;
  req.method = "POST";
  req.url = MCIMBase + "/curseforge/v1/mods/files";
  req.headers = {
      {"User-Agent", CommunityUserAgent}, {"Accept", "application/json"}, {"Content-Type", "application/json"}};
  // The ids go as a JSON body {"fileIds": [...]}; an empty list sends an empty array.
  req.body = json{{"fileIds", fileIDs}}.dump();
  Result<HttpResponse> resp = httpDo(req);
  if (!resp) return Error::wrap("请求 CurseForge (MCIM) 失败", resp.error());
  if (resp->status != 200)
    return Error(strfmt("CurseForge (MCIM) 返回 %ld: %s", resp->status, truncate(resp->body).c_str()));
  Result<std::vector<CurseForgeFile>> files = decodeCurseForgeFiles(resp->body);
  if (!files) return Error::wrap("解析 CurseForge 文件列表失败", files.error());
  return files;
}

Result<CurseForgeFile> GetCurseForgeFile(int64_t projectID, int64_t fileID) {
  Result<std::string> body = httpGetDirect(strfmt("%s/curseforge/v1/mods/%lld/files/%lld", MCIMBase.c_str(),
                                                  static_cast<long long>(projectID), static_cast<long long>(fileID)));
  if (!body) return Error::wrap("获取 CurseForge 文件失败", body.error());
  CurseForgeFile file;
  Status st = svc::decode(*body, [&](const json& doc) {
    svc::requireObject(doc, "(顶层)");
    // Only a data object is read; when it is absent the file keeps ID 0 and the check below
    // reports the fileID asked for.
    if (const json* data = svc::object(doc, "data")) file = readFile(*data);
  });
  if (!st) return Error::wrap("解析 CurseForge 文件失败", st.error());
  if (file.ID == 0) return Error("CurseForge 没有回答文件 " + std::to_string(fileID));
  return file;
}

mHit toModrinthHit(const CurseForgeMod& mod, const std::string& projectType) {
  mHit h;
  // Project ids carry a "cf-" prefix: mod 123 gives "cf-123".
  h.ProjectID = strfmt("cf-%lld", static_cast<long long>(mod.ID));
  h.ProjectType = projectType;
  h.Slug = mod.Slug;
  h.Title = mod.Name;
  h.Description = mod.Summary;
  h.IconURL = mod.LogoThumbnailURL;
  h.Downloads = mod.DownloadCount;
  h.DateModified = mod.DateModified;
  for (const CurseForgeCategory& c : mod.Categories) h.Categories.push_back(c.Name);
  // Game versions of all latest files, kept only if they start with a digit and are not yet
  // listed, in first-seen order: ["1.20.1", "Forge", "1.20.1", "1.19.4"] gives ["1.20.1",
  // "1.19.4"].
  for (const CurseForgeFile& f : mod.LatestFiles)
    for (const std::string& v : f.GameVersions)
      if (!v.empty() && std::isdigit(static_cast<unsigned char>(v[0])) &&
          std::find(h.Versions.begin(), h.Versions.end(), v) == h.Versions.end())
        h.Versions.push_back(v);
  return h;
}

mVersion toModrinthVersion(const CurseForgeFile& file, const std::string& projectID) {
  mVersion v;
  // Entries naming a loader go in lowercased; all others stay as written: ["1.20.1", "NeoForge"]
  // gives loaders ["neoforge"] and game versions ["1.20.1"].
  for (const std::string& gv : file.GameVersions) {
    std::string l = lowerASCII(gv);
    if (std::find(loaderNames.begin(), loaderNames.end(), l) != loaderNames.end())
      v.Loaders.push_back(l);
    else
      v.GameVersions.push_back(gv);
  }
  v.ID = std::to_string(file.ID);
  v.ProjectID = projectID;
  v.Name = file.DisplayName;
  // The display name serves as both the name and the version number.
  v.VersionNumber = file.DisplayName;
  v.VersionType = cfVersionType(file.ReleaseType);
  v.DatePublished = file.FileDate;
  v.Downloads = file.DownloadCount;
  mVFile f;
  f.URL = file.DownloadURL;
  f.Filename = file.FileName;
  f.Size = file.FileLength;
  // The first hash with algo 1 becomes SHA1; with none, SHA1 stays empty.
  for (const CurseForgeHash& h : file.Hashes)
    if (h.Algo == 1) {
      f.SHA1 = h.Value;
      break;
    }
  // One file per version, the CurseForge file itself.
  v.Files.push_back(std::move(f));
  // Only dependencies of relation type 3 carry over, each as a required dependency on the
  // "cf-"-prefixed project.
  for (const CurseForgeDependency& d : file.Dependencies)
    if (d.RelationType == 3)
      v.Dependencies.push_back({strfmt("cf-%lld", static_cast<long long>(d.ModID)), "", "required"});
  return v;
}

}  // namespace jev
