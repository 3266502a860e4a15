// The community services as fakes: the Modrinth API, the MCIM mirror (its
// Modrinth search proxy, CurseForge search and files, translation) and the
// CDNs the files come from, answering a small catalogue in the services'
// documented shapes. Unknown projects get 404; malformed facets or a wrong
// game id get 400, as the real services answer them.
//
//   FakeServices fakes;
//   CommunityCatalog catalog = sampleCatalog();
//   serveCommunity(fakes, catalog);
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_services.h"

namespace jev::test {

// One downloadable file: its address and the bytes served there.
struct FakeFile {
  std::string url;  // "" for a CurseForge file without a download address (sent as null)
  std::string filename;
  std::string bytes;
  std::string sha1;      // of bytes
  bool withSha1 = true;  // whether the service lists the hash
};

struct FakeModrinthVersion {
  std::string id, name, number, type;
  std::vector<std::string> gameVersions, loaders;
  FakeFile file;
  std::vector<std::pair<std::string, std::string>> dependencies;  // project id, dependency_type
};

struct FakeModrinthProject {
  std::string id, slug, title, description, type, author, iconURL;
  int64_t downloads = 0;
  std::vector<std::string> categories;  // loaders among them, as Modrinth lists them
  std::vector<std::string> gameVersions;
  std::vector<FakeModrinthVersion> versions;  // newest first
  std::string translated;                     // MCIM's Chinese description, "" for none
};

struct FakeCurseForgeFile {
  int64_t id = 0;
  std::string displayName;
  int releaseType = 1;
  std::vector<std::string> gameVersions;  // versions, loader and environment labels mixed
  FakeFile file;
  bool inBatch = true;                                // whether the mirror's batched file lookup answers for it
  std::vector<std::pair<int64_t, int>> dependencies;  // modId, relationType (3 required, 2 optional)
};

struct FakeCurseForgeMod {
  int64_t id = 0;
  int classId = 6;
  std::string name, slug, summary, logo;
  int64_t downloads = 0;
  std::vector<std::string> categories;
  std::vector<FakeCurseForgeFile> files;  // newest first; the first two are its latest files
};

struct CommunityCatalog {
  std::vector<FakeModrinthProject> modrinth;
  std::vector<FakeCurseForgeMod> curseforge;

  const FakeModrinthProject* project(const std::string& id) const;
  const FakeCurseForgeMod* mod(int64_t id) const;
};

// Bytes standing in for a file's content, the same for the same name.
std::string fakeFileBytes(const std::string& name, size_t size);
// A file record for `bytes` at `url`.
FakeFile makeFakeFile(const std::string& url, const std::string& filename, size_t size);

// Sodium (73 versions), Sodium Extra (requires Sodium), Minecraft Transit
// Railway (its Fabric file requires Fabric API), Fabric API, a shader, a
// resource pack, a modpack and a data pack on Modrinth; JEI, Waystones (its
// Fabric file requires Balm), Balm, Xaero's Minimap (one file without address
// or hash) and a shader on CurseForge.
CommunityCatalog sampleCatalog();

// Routes every service of the catalogue on `fakes` and serves its files.
void serveCommunity(FakeServices& fakes, const CommunityCatalog& catalog);

}  // namespace jev::test
