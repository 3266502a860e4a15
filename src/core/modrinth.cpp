/*
 * Talks to the Modrinth API and the MCIM mirror. It builds search queries, posts hash lookups and
 * decodes replies into the Modrinth* structs through the svc helpers. A wrong type inside
 * svc::decode's callback, such as the thrown svc::WrongType, comes back as an error Status instead
 * of escaping. The toJSON overloads go the other way, writing the structs out with ordered keys
 * under the service's field names. Lists that were absent in the reply are written as JSON null
 * rather than [], so absent stays distinct from empty.
 */
#include "core/modrinth.h"

#include "core/http.h"
#include "core/service_json.h"
#include "base/text.h"
#include "core/url_query.h"

namespace jev {

// Official API root; searches fall back to it when the mirror fails.
const std::string ModrinthAPIBase = "https://api.modrinth.com";
// Mirror root, used first for searches and alone for translation.
const std::string MCIMBase = "https://mod.mcimirror.top";
const std::string CommunityUserAgent = "JEVLauncher/0.5.0";

namespace {

using svc::json;
using ojson = nlohmann::ordered_json;

ojson textList(const TextList& l) {
  // A null list becomes JSON null and any other becomes an array of its strings.
  return l.isNull() ? ojson(nullptr) : ojson(static_cast<const std::vector<std::string>&>(l));
}

ModrinthHit readHit(const json& j) {
  // A present hit that is not an object is a type error; a null one passes and yields a default
  // hit.
  svc::requireObject(j, "hits");
  ModrinthHit h;
  if (j.is_null()) return h;
  svc::readText(j, "project_id", h.ProjectID);
  svc::readText(j, "project_type", h.ProjectType);
  svc::readText(j, "slug", h.Slug);
  svc::readText(j, "title", h.Title);
  svc::readText(j, "description", h.Description);
  svc::readText(j, "author", h.Author);
  svc::readText(j, "icon_url", h.IconURL);
  svc::readInt(j, "downloads", h.Downloads);
  svc::readInt(j, "follows", h.Follows);
  svc::readTextList(j, "categories", h.Categories);
  svc::readTextList(j, "versions", h.Versions);
  svc::readText(j, "date_created", h.DateCreated);
  svc::readText(j, "date_modified", h.DateModified);
  return h;
}

ModrinthVersion readVersion(const json& j) {
  svc::requireObject(j, "version");
  ModrinthVersion v;
  if (j.is_null()) return v;
  svc::readText(j, "id", v.ID);
  svc::readText(j, "project_id", v.ProjectID);
  svc::readText(j, "name", v.Name);
  svc::readText(j, "version_number", v.VersionNumber);
  svc::readText(j, "version_type", v.VersionType);
  svc::readTextList(j, "game_versions", v.GameVersions);
  svc::readTextList(j, "loaders", v.Loaders);
  svc::readText(j, "date_published", v.DatePublished);
  svc::readInt(j, "downloads", v.Downloads);
  // forEach records whether "files" was present, so toJSON can tell an absent list from an empty
  // one. Each element must be an object or null, and a null element still adds a default file so
  // positions match the reply.
  svc::forEach(j, "files", v.Files.present, [&](const json& f) {
    svc::requireObject(f, "files");
    ModrinthFile file;
    if (!f.is_null()) {
      svc::readText(f, "url", file.URL);
      svc::readText(f, "filename", file.Filename);
      svc::readInt(f, "size", file.Size);
      // Hashes are read only when "hashes" is an object; otherwise both stay at their defaults.
      if (const json* hashes = svc::object(f, "hashes")) {
        svc::readText(*hashes, "sha1", file.SHA1);
        svc::readText(*hashes, "sha512", file.SHA512);
      }
    }
    v.Files.push_back(std::move(file));
  });
  // Same pattern as the files: presence recorded, and null elements kept as default dependencies.
  svc::forEach(j, "dependencies", v.Dependencies.present, [&](const json& d) {
    svc::requireObject(d, "dependencies");
    ModrinthDependency dep;
    if (!d.is_null()) {
      svc::readText(d, "project_id", dep.ProjectID);
      svc::readText(d, "version_id", dep.VersionID);
      svc::readText(d, "dependency_type", dep.DependencyType);
    }
    v.Dependencies.push_back(std::move(dep));
  });
  return v;
}

// Only the SHA-1 is written into "hashes"; the SHA-512 read from the service is not emitted.
ojson fileJSON(const std::string& url, const std::string& name, int64_t size, const std::string& sha1) {
  return ojson{{"url", url}, {"filename", name}, {"size", size}, {"hashes", {{"sha1", sha1}}}};
}

ojson dependenciesJSON(const std::vector<ModrinthDependency>& list) {
  ojson out = ojson::array();
  for (const ModrinthDependency& d : list)
    out.push_back(
        ojson{{"project_id", d.ProjectID}, {"version_id", d.VersionID}, {"dependency_type", d.DependencyType}});
  return out;
}

}  // namespace

std::string modrinthSearchQuery(const std::string& query, const std::string& projectType,
                                const std::string& gameVersion, const std::string& loader, int64_t offset,
                                int64_t limit) {
  // Each group is built as JSON, so a quote or bracket in a value stays inside its string.
  json groups = json::array();
  // Each filter is its own group, so the search must match all the given filters together; an
  // empty argument adds no group.
  if (!projectType.empty()) groups.push_back(json::array({"project_type:" + projectType}));
  if (!gameVersion.empty()) groups.push_back(json::array({"versions:" + gameVersion}));
  if (!loader.empty()) groups.push_back(json::array({"categories:" + loader}));
  std::vector<std::pair<std::string, std::string>> params = {
      {"query", query}, {"offset", std::to_string(offset)}, {"limit", std::to_string(limit)}};
  // The replace handler turns invalid UTF-8 into U+FFFD instead of throwing. With no filters, the
  // facets parameter is left out entirely.
  if (!groups.empty()) params.emplace_back("facets", groups.dump(-1, ' ', false, json::error_handler_t::replace));
  // encodeQuery escapes each value, including the facets JSON.
  return encodeQuery(std::move(params));
}

Result<ModrinthSearchResponse> decodeModrinthSearch(const std::string& body) {
  ModrinthSearchResponse r;
  Status st = svc::decode(body, [&](const json& doc) {
    svc::requireObject(doc, "(顶层)");
    // A null body decodes as an empty response rather than an error.
    if (doc.is_null()) return;
    svc::forEach(doc, "hits", r.Hits.present, [&](const json& h) { r.Hits.push_back(readHit(h)); });
    svc::readInt(doc, "offset", r.Offset);
    svc::readInt(doc, "limit", r.Limit);
    svc::readInt(doc, "total_hits", r.TotalHits);
  });
  if (!st) return st.error();
  return r;
}

Result<std::vector<ModrinthVersion>> decodeModrinthVersions(const std::string& body) {
  std::vector<ModrinthVersion> list;
  Status st = svc::decode(body, [&](const json& doc) {
    if (doc.is_null()) return;
    // The reply must be an array; null yields an empty list, and any other type is an error naming
    // the type received.
    if (!doc.is_array()) throw svc::WrongType{std::string("JSON 顶层类型错误: 应为数组, 实为 ") + doc.type_name()};
    for (const json& v : doc) list.push_back(readVersion(v));
  });
  if (!st) return st.error();
  return list;
}

Result<std::map<std::string, ModrinthVersion>> decodeModrinthVersionMap(const std::string& body) {
  std::map<std::string, ModrinthVersion> out;
  Status st = svc::decode(body, [&](const json& doc) {
    svc::requireObject(doc, "(顶层)");
    if (doc.is_null()) return;
    for (const auto& [hash, v] : doc.items()) {
      // Keys are lower-cased so callers can look up by lower-case hex whatever case the service
      // used, and null entries are dropped.
      if (!v.is_null()) out[lowerASCII(hash)] = readVersion(v);
    }
  });
  if (!st) return st.error();
  return out;
}

Result<std::map<std::string, ModrinthVersion>> ModrinthLatestVersions(const std::vector<std::string>& hashes,
                                                                      const std::vector<std::string>& loaders,
                                                                      const std::vector<std::string>& gameVersions) {
  HttpRequest req;
  req.method = "POST";
  req.url = ModrinthAPIBase + "/v2/version_files/update";
  // The posted JSON carries the hashes with the loaders and game versions to filter updates by.
  req.headers = {{"User-Agent", CommunityUserAgent}, {"Content-Type", "application/json"}};
  req.body =
      json{{"hashes", hashes}, {"algorithm", "sha1"}, {"loaders", loaders}, {"game_versions", gameVersions}}.dump(
          -1, ' ', false, json::error_handler_t::replace);
  Result<HttpResponse> resp = httpDo(req);
  if (!resp) return Error::wrap("请求 Modrinth 更新检查失败", resp.error());
  // Any status other than 200 is an error, even if the transport succeeded.
  if (resp->status != 200) return Error(strfmt("Modrinth 更新检查返回状态码 %ld", resp->status));
  auto r = decodeModrinthVersionMap(resp->body);
  if (!r) return Error::wrap("解析 Modrinth 更新检查响应失败", r.error());
  return r;
}

Result<ModrinthSearchResponse> SearchModrinth(const std::string& query, const std::string& projectType,
                                              const std::string& gameVersion, const std::string& loader, int64_t offset,
                                              int64_t limit) {
  std::string q = modrinthSearchQuery(query, projectType, gameVersion, loader, offset, limit);
  // The mirror is tried first, and any failure there falls back to the official API with the same
  // query.
  Result<std::string> body = httpGetDirect(MCIMBase + "/modrinth/v2/search?" + q);
  if (!body) {
    body = httpGetDirect(ModrinthAPIBase + "/v2/search?" + q);
    // Only the fallback's error is reported.
    if (!body) return Error::wrap("请求 Modrinth 搜索接口失败", body.error());
  }
  Result<ModrinthSearchResponse> r = decodeModrinthSearch(*body);
  if (!r) return Error::wrap("解析 Modrinth 响应失败", r.error());
  return r;
}

Result<std::vector<ModrinthVersion>> GetModrinthVersions(const std::string& projectID) {
  // The project id is path-escaped, so an id cannot add path segments.
  Result<std::string> body = httpGetDirect(ModrinthAPIBase + "/v2/project/" + pathEscape(projectID) + "/version");
  if (!body) return Error::wrap("请求 Modrinth 版本列表失败", body.error());
  Result<std::vector<ModrinthVersion>> list = decodeModrinthVersions(*body);
  if (!list) return Error::wrap("解析 Modrinth 版本列表失败", list.error());
  return list;
}

Result<std::map<std::string, ModrinthVersion>> LookupModrinthHashes(const std::vector<std::string>& sha1s) {
  HttpRequest req;
  req.method = "POST";
  req.url = ModrinthAPIBase + "/v2/version_files";
  req.headers = {
      {"User-Agent", CommunityUserAgent}, {"Accept", "application/json"}, {"Content-Type", "application/json"}};
  // The request names SHA-1 as the algorithm, so the reply is keyed by those hashes.
  req.body = json{{"hashes", sha1s}, {"algorithm", "sha1"}}.dump();
  Result<HttpResponse> resp = httpDo(req);
  if (!resp) return Error::wrap("请求 Modrinth 失败", resp.error());
  if (resp->status != 200) return Error(strfmt("Modrinth 返回状态码 %ld", resp->status));
  std::map<std::string, ModrinthVersion> found;
  Status st = svc::decode(resp->body, [&](const json& doc) {
    svc::requireObject(doc, "(顶层)");
    if (!doc.is_object()) return;
    // Unlike decodeModrinthVersionMap, keys are kept as the service sent them and null values are
    // passed on to readVersion.
    for (const auto& [sha1, version] : doc.items()) found[sha1] = readVersion(version);
  });
  if (!st) return Error::wrap("解析 Modrinth 响应失败", st.error());
  return found;
}

Result<MCIMTranslateResponse> TranslateModrinth(const std::string& projectID) {
  HttpRequest req;
  req.method = "POST";
  // The project id goes in the query string, escaped; the request has no body.
  req.url = MCIMBase + "/translate/modrinth?project_id=" + queryEscape(projectID);
  req.headers = {{"User-Agent", CommunityUserAgent}};
  Result<HttpResponse> resp = httpDo(req);
  if (!resp) return Error::wrap("请求 MCIM 翻译失败", resp.error());
  if (resp->status != 200) return Error(strfmt("MCIM 翻译返回状态码 %ld", resp->status));
  MCIMTranslateResponse r;
  Status st = svc::decode(resp->body, [&](const json& doc) {
    svc::requireObject(doc, "(顶层)");
    // A null body yields an empty translation rather than an error.
    if (doc.is_null()) return;
    svc::readText(doc, "project_id", r.ProjectID);
    svc::readText(doc, "translated", r.Translated);
    svc::readText(doc, "original", r.Original);
  });
  if (!st) return Error::wrap("解析 MCIM 翻译响应失败", st.error());
  return r;
}

ojson toJSON(const ModrinthSearchResponse& r) {
  ojson hits = ojson::array();
  for (const ModrinthHit& h : r.Hits) {
    hits.push_back(ojson{{"project_id", h.ProjectID},
                         {"project_type", h.ProjectType},
                         {"slug", h.Slug},
                         {"title", h.Title},
                         {"description", h.Description},
                         {"author", h.Author},
                         {"icon_url", h.IconURL},
                         {"downloads", h.Downloads},
                         {"follows", h.Follows},
                         {"categories", textList(h.Categories)},
                         {"versions", textList(h.Versions)},
                         {"date_created", h.DateCreated},
                         {"date_modified", h.DateModified}});
  }
  // Hits read as absent are written as null, while an empty list stays [].
  return ojson{{"hits", r.Hits.isNull() ? ojson(nullptr) : hits},
               {"offset", r.Offset},
               {"limit", r.Limit},
               {"total_hits", r.TotalHits}};
}

ojson toJSON(const std::vector<ModrinthVersion>& list) {
  ojson out = ojson::array();
  for (const ModrinthVersion& v : list) {
    ojson files = ojson::array();
    for (const ModrinthFile& f : v.Files) files.push_back(fileJSON(f.URL, f.Filename, f.Size, f.SHA1));
    out.push_back(ojson{{"id", v.ID},
                        {"project_id", v.ProjectID},
                        {"name", v.Name},
                        {"version_number", v.VersionNumber},
                        {"version_type", v.VersionType},
                        {"game_versions", textList(v.GameVersions)},
                        {"loaders", textList(v.Loaders)},
                        {"date_published", v.DatePublished},
                        {"downloads", v.Downloads},
                        {"files", v.Files.isNull() ? ojson(nullptr) : files},
                        {"dependencies", v.Dependencies.isNull() ? ojson(nullptr) : dependenciesJSON(v.Dependencies)}});
  }
  return out;
}

ojson toJSON(const MCIMTranslateResponse& r) {
  return ojson{{"project_id", r.ProjectID}, {"translated", r.Translated}, {"original", r.Original}};
}

// Written with the same keys as a search hit, without author, follows or date_created, and with
// the lists always arrays.
ojson toJSON(const mHit& h) {
  return ojson{{"project_id", h.ProjectID},
               {"project_type", h.ProjectType},
               {"slug", h.Slug},
               {"title", h.Title},
               {"description", h.Description},
               {"icon_url", h.IconURL},
               {"downloads", h.Downloads},
               {"categories", h.Categories},
               {"versions", h.Versions},
               {"date_modified", h.DateModified}};
}

// Same keys as a version in the list form, but files and dependencies are always arrays, never
// null.
ojson toJSON(const mVersion& v) {
  ojson files = ojson::array();
  for (const mVFile& f : v.Files) files.push_back(fileJSON(f.URL, f.Filename, f.Size, f.SHA1));
  return ojson{{"id", v.ID},
               {"project_id", v.ProjectID},
               {"name", v.Name},
               {"version_number", v.VersionNumber},
               {"version_type", v.VersionType},
               {"game_versions", v.GameVersions},
               {"loaders", v.Loaders},
               {"date_published", v.DatePublished},
               {"downloads", v.Downloads},
               {"files", files},
               {"dependencies", dependenciesJSON(v.Dependencies)}};
}

}  // namespace jev
