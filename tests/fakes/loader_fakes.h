// The mod loaders' services on the fakes: the Fabric and Quilt meta services
// and Maven repositories (loader lists, launch profiles, the Fabric API's
// metadata and JARs), the Forge files service and Maven repository (promotions,
// installers, libraries) and the NeoForge Maven repository with its version
// API. Every file has the ".sha1" a Maven repository publishes beside it,
// and the first mirror serves a copy of every mirrored upstream.
//
// The installers are small Java programs (tests/fakes/loaders, built with
// javac once per process) that, given --installClient DIR, write a version
// directory and its libraries as a real installer does; the loaders' entry
// classes note themselves in fake-loader-entry.txt and start the fake game.
//
// The installers write the installer-made documents of tests/data/loaders
// (their libraries' SHA-1s made to match the fakes' bytes):
//   Forge:    1.20.1 recommended 47.2.0 (latest 47.3.0), with its patched client;
//             1.12.2 latest 14.23.5.2860 (Forge's JAR placed, no address);
//             1.12.2 14.23.5.2847, an older installer writing
//             1.12.2-forge1.12.2-14.23.5.2847, served only under the
//             "-1.12.2" Maven name;
//             1.21.1 recommended 52.0.0, whose installer writes its JSON and
//             libraries and then exits 1 before the patched client.
//   NeoForge: 20.4.80-beta 20.4.237 20.4.80 21.1.9 21.1.186 21.1.77 21.1.1;
//             an installer for 21.1.186.
//   Fabric:   loaders 0.15.11 (first), 0.15.10; profiles for `gameVersions`,
//             two libraries with SHA-1 and size; Fabric API builds in
//             kFabricAPIVersions.
//   Quilt:    loaders 0.27.0-beta.1 (first), 0.26.4, 0.26.3; profiles of
//             0.26.4 for `gameVersions`.
#pragma once

#include <string>
#include <vector>

#include "fakes/fake_services.h"

namespace jev::test {

inline const std::vector<std::string> kFabricAPIVersions = {"0.83.0+1.20",    "0.91.0+1.20.1",        "0.92.2+1.20.1",
                                                            "0.92.2+1.20.2",  "0.91.1+1.20.4",        "0.100.8+1.21.1",
                                                            "0.102.0+1.21.1", "0.2.0+build.83-19w02a"};

// Publishes every loader document and file on `fakes`; Fabric profiles and
// intermediary mappings for each of `gameVersions`. Needs a JDK (javac).
void addLoaderServices(FakeServices& fakes, const std::vector<std::string>& gameVersions);

// Serves `bytes` at `url` (https://HOST/PATH) upstream and, where mirrored, on
// the first mirror, with "<url>.sha1" beside it when `withSHA1`.
void publishFile(FakeServices& fakes, const std::string& url, const std::string& bytes, bool withSHA1 = true);

// A ZIP archive of (name, content) entries, as bytes; the entries named in
// `links` are symbolic links to their content, as a Unix zip stores them.
std::string zipBytes(const std::vector<std::pair<std::string, std::string>>& entries,
                     const std::vector<std::string>& links = {});

}  // namespace jev::test
