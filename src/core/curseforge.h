// CurseForge through the MCIM mirror's proxy (no API key): project search and
// a project's files, and their conversion into the Modrinth-shaped records.
// A CurseForge project reaches the page as the id "cf-<number>".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/modrinth.h"

namespace jev {

struct CurseForgeHash {
  std::string Value;  // value
  int64_t Algo = 0;   // algo: 1 = SHA-1
};

struct CurseForgeDependency {
  int64_t ModID = 0;         // modId
  int64_t RelationType = 0;  // relationType: 3 = required
};

struct CurseForgeFile {
  int64_t ID = 0;                      // id
  int64_t ModID = 0;                   // modId
  std::string DisplayName;             // displayName
  std::string FileName;                // fileName
  int64_t ReleaseType = 0;             // releaseType: 1 release, 2 beta, 3 alpha
  int64_t FileStatus = 0;              // fileStatus
  std::string DownloadURL;             // downloadUrl: null reads as empty
  std::string FileDate;                // fileDate
  int64_t FileLength = 0;              // fileLength
  int64_t DownloadCount = 0;           // downloadCount
  TextList GameVersions;               // gameVersions: game versions mixed with loader and environment labels
  std::vector<CurseForgeHash> Hashes;  // hashes
  std::vector<CurseForgeDependency> Dependencies;  // dependencies
};

struct CurseForgeCategory {
  int64_t ID = 0;    // id
  std::string Name;  // name
};

struct CurseForgeMod {
  int64_t ID = 0;                              // id
  int64_t GameID = 0;                          // gameId
  std::string Name;                            // name
  std::string Slug;                            // slug
  std::string Summary;                         // summary
  int64_t DownloadCount = 0;                   // downloadCount
  std::string DateModified;                    // dateModified
  std::string DateCreated;                     // dateCreated
  std::string LogoThumbnailURL;                // logo.thumbnailUrl
  std::string LogoURL;                         // logo.url
  std::vector<CurseForgeCategory> Categories;  // categories
  std::vector<CurseForgeFile> LatestFiles;     // latestFiles
};

struct CurseForgePagination {
  int64_t Index = 0, PageSize = 0, ResultCount = 0, TotalCount = 0;
};

struct CurseForgeSearchResponse {
  std::vector<CurseForgeMod> Data;  // data
  CurseForgePagination Pagination;  // pagination
};

// Mod loader type for a loader name in any case; 0 for none or an unknown one.
int cfLoaderToNum(const std::string& loader);
// Class id for a resource type of the page; 0 for an unknown type.
int cfClassID(const std::string& resType);
// "beta" for 2, "alpha" for 3, "release" otherwise.
std::string cfVersionType(int64_t releaseType);

// The search query: gameId 432, searchFilter, gameVersion, modLoaderType and
// classId when given, index, pageSize, sortField 1, sortOrder desc, in key order.
std::string curseForgeSearchQuery(const std::string& query, const std::string& gameVersion, const std::string& loader,
                                  int64_t classID, int64_t offset, int64_t limit);

// Blocks.
Result<CurseForgeSearchResponse> SearchCurseForge(const std::string& query, const std::string& gameVersion,
                                                  const std::string& loader, int64_t classID, int64_t offset,
                                                  int64_t limit);
// Blocks. The files in the proxy's order.
Result<std::vector<CurseForgeFile>> GetCurseForgeFiles(int64_t modID);

// Blocks. The files of `fileIDs` the proxy answers for, in its order: one
// request for all (POST /curseforge/v1/mods/files).
Result<std::vector<CurseForgeFile>> GetCurseForgeFilesByID(const std::vector<int64_t>& fileIDs);
// Blocks. One file of a project (/curseforge/v1/mods/<project>/files/<file>).
Result<CurseForgeFile> GetCurseForgeFile(int64_t projectID, int64_t fileID);

Result<CurseForgeSearchResponse> decodeCurseForgeSearch(const std::string& body);
Result<std::vector<CurseForgeFile>> decodeCurseForgeFiles(const std::string& body);

// A search hit: id "cf-<id>", the given type, game versions of the latest
// files (entries starting with a digit, each once, first seen first).
mHit toModrinthHit(const CurseForgeMod& mod, const std::string& projectType);
// A file as a version of `projectID`: loader labels apart from game
// versions, one file with the first SHA-1 hash; a required dependency
// (relationType 3) as a "required" one on project "cf-<modId>".
mVersion toModrinthVersion(const CurseForgeFile& file, const std::string& projectID);

}  // namespace jev
