// Modrinth: project search (through the MCIM mirror's proxy, then the Modrinth
// API), a project's versions and MCIM's Chinese descriptions; and the
// Modrinth-shaped records in which every source reaches the page.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/version.h"

namespace jev {

using TextList = Nullable<std::vector<std::string>>;

extern const std::string ModrinthAPIBase;  // "https://api.modrinth.com"
extern const std::string MCIMBase;         // the MCIM mirror: Modrinth and CurseForge proxies, translation
extern const std::string CommunityUserAgent;

struct ModrinthHit {
  std::string ProjectID;     // project_id
  std::string ProjectType;   // project_type
  std::string Slug;          // slug
  std::string Title;         // title
  std::string Description;   // description
  std::string Author;        // author
  std::string IconURL;       // icon_url
  int64_t Downloads = 0;     // downloads
  int64_t Follows = 0;       // follows
  TextList Categories;       // categories
  TextList Versions;         // versions: game versions
  std::string DateCreated;   // date_created
  std::string DateModified;  // date_modified
};

struct ModrinthSearchResponse {
  Nullable<std::vector<ModrinthHit>> Hits;  // hits
  int64_t Offset = 0;                       // offset
  int64_t Limit = 0;                        // limit
  int64_t TotalHits = 0;                    // total_hits
};

struct ModrinthFile {
  std::string URL;       // url
  std::string Filename;  // filename
  int64_t Size = 0;      // size
  std::string SHA1;      // hashes.sha1
  std::string SHA512;    // hashes.sha512
};

struct ModrinthDependency {
  std::string ProjectID;       // project_id
  std::string VersionID;       // version_id
  std::string DependencyType;  // dependency_type
};

struct ModrinthVersion {
  std::string ID;                                          // id
  std::string ProjectID;                                   // project_id
  std::string Name;                                        // name
  std::string VersionNumber;                               // version_number
  std::string VersionType;                                 // version_type: release, beta, alpha
  TextList GameVersions;                                   // game_versions
  TextList Loaders;                                        // loaders
  std::string DatePublished;                               // date_published
  int64_t Downloads = 0;                                   // downloads
  Nullable<std::vector<ModrinthFile>> Files;               // files
  Nullable<std::vector<ModrinthDependency>> Dependencies;  // dependencies
};

struct MCIMTranslateResponse {
  std::string ProjectID;   // project_id
  std::string Translated;  // translated: the Chinese description
  std::string Original;    // original
};

// Modrinth-shaped records for another source's data (written only).
struct mVFile {
  std::string URL;
  std::string Filename;
  int64_t Size = 0;
  std::string SHA1;
};

struct mHit {
  std::string ProjectID, ProjectType, Slug, Title, Description, IconURL;
  int64_t Downloads = 0;
  std::vector<std::string> Categories, Versions;
  std::string DateModified;
};

struct mVersion {
  std::string ID, ProjectID, Name, VersionNumber, VersionType;
  std::vector<std::string> GameVersions, Loaders;
  std::string DatePublished;
  int64_t Downloads = 0;
  std::vector<mVFile> Files;
  std::vector<ModrinthDependency> Dependencies;
};

// The search query: facets (type, version, loader groups, each only when
// given), limit, offset and query, form-encoded in key order.
std::string modrinthSearchQuery(const std::string& query, const std::string& projectType,
                                const std::string& gameVersion, const std::string& loader, int64_t offset,
                                int64_t limit);

// Blocks. The proxy first; on any failure the Modrinth API.
Result<ModrinthSearchResponse> SearchModrinth(const std::string& query, const std::string& projectType,
                                              const std::string& gameVersion, const std::string& loader, int64_t offset,
                                              int64_t limit);
// Blocks. The versions in the service's order.
Result<std::vector<ModrinthVersion>> GetModrinthVersions(const std::string& projectID);
// Blocks. The versions Modrinth knows a file of by SHA-1, by that SHA-1:
// one request for all (POST /v2/version_files).
Result<std::map<std::string, ModrinthVersion>> LookupModrinthHashes(const std::vector<std::string>& sha1s);
// Blocks.
Result<MCIMTranslateResponse> TranslateModrinth(const std::string& projectID);

// Blocks. One POST /v2/version_files/update: for each SHA-1 of `hashes`, the
// newest version of its project that has `loaders` and `gameVersions` (lower
// case, as Modrinth names them), keyed by the SHA-1 asked for. Hashes the
// service does not know are absent from the answer.
Result<std::map<std::string, ModrinthVersion>> ModrinthLatestVersions(const std::vector<std::string>& hashes,
                                                                      const std::vector<std::string>& loaders,
                                                                      const std::vector<std::string>& gameVersions);

// Decoders of the answers (exposed for tests).
Result<ModrinthSearchResponse> decodeModrinthSearch(const std::string& body);
Result<std::vector<ModrinthVersion>> decodeModrinthVersions(const std::string& body);
Result<std::map<std::string, ModrinthVersion>> decodeModrinthVersionMap(const std::string& body);

// Written forms, fields in record order; absent lists as null.
nlohmann::ordered_json toJSON(const ModrinthSearchResponse& r);
nlohmann::ordered_json toJSON(const std::vector<ModrinthVersion>& list);
nlohmann::ordered_json toJSON(const MCIMTranslateResponse& r);
// Empty lists as [].
nlohmann::ordered_json toJSON(const mHit& h);
nlohmann::ordered_json toJSON(const mVersion& v);

}  // namespace jev
