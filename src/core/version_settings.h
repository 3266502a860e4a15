// A version's own settings, in "versions/<id>/jev-version.json" so they move
// and go with the version: memory, Java, extra JVM arguments, the game
// window and a server to join. Zero or empty means the global setting.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/start_game.h"

namespace jev {

struct VersionSettings {
  int64_t MinMem = 0;       // minMem, MB
  int64_t MaxMem = 0;       // maxMem, MB
  std::string Java;         // java: "" = chosen by the version's needs, or a java executable
  std::string JvmArgs;      // jvmArgs: extra JVM arguments, split as a shell would
  int64_t Width = 0;        // width of the game window
  int64_t Height = 0;       // height
  bool Fullscreen = false;  // fullscreen
  std::string Server;       // server: "host" or "host:port" to join at start; "" for none

  bool operator==(const VersionSettings&) const = default;
};

// A server to join: host and port (25565 when not given).
struct ServerAddress {
  std::string host;
  int port = 25565;
};

// "host" or "host:port"; "[v6]" or "[v6]:port" for an IPv6 address.
Result<ServerAddress> parseServerAddress(const std::string& text);

// The file of version `id` under the game root `root`.
std::string versionSettingsPath(const std::string& root, const std::string& id);

nlohmann::ordered_json versionSettingsJSON(const VersionSettings& v);
// Decodes and checks the page's or the file's JSON (absent keys stay zero).
Result<VersionSettings> decodeVersionSettings(std::string_view text);
// The values in range and well formed: memory and window size, the
// arguments (splitExtraJVMArgs), the server address, lengths.
Status checkVersionSettings(const VersionSettings& v);

// The version's settings; all zero when it has none.
Result<VersionSettings> loadVersionSettings(const std::string& root, const std::string& id);
// Writes them atomically into the version's folder, which must exist.
Status saveVersionSettings(const std::string& root, const std::string& id, const VersionSettings& v);

// The version's own values over the start configuration's: each non-zero,
// non-empty one wins.
void applyVersionSettings(const VersionSettings& v, startConfig& cfg);

// The game arguments for the configuration's window size, full screen and
// server: joined through --quickPlayMultiplayer where the version's
// arguments offer it, else --server and --port.
std::vector<std::string> windowAndServerArgs(const startConfig& cfg, const VersionDetail& d);

// Whether the Java at `javaPath` can run a version needing `needMajor` (0
// means 8); the refusal tells why.
Status checkChosenJava(const std::string& javaPath, int needMajor);

}  // namespace jev
