// The game's start as the page drives it, over one served game world: a
// test host with the launcher's bindings, the world's versions as the
// version list, and goStartGame called with a config as the page sends it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/version.h"
#include "support/test_host.h"
#include "support/world_suite.h"

namespace jev::test {

// The launcher's bindings on `host` as the page has them, with `versions` as
// the version list; unbindStarts takes both away again.
void bindStarts(TestHost& host, const std::vector<VersionEntry>& versions);
void unbindStarts();

class StartSuite : public WorldSuite {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Calls goStartGame with `configText` as the page does and waits for the
  // run's end and, when it started the game and `toEnd`, for the game's end
  // too (the next start of the version needs no confirmation then). The
  // scripts the run pushed up to its end.
  std::vector<std::string> runStart(const std::string& configText, bool toEnd = true);

  // A start's config as the page sends it: Vanilla, player Steve, 1024/256 MB, not isolated.
  static nlohmann::json config(const std::string& version, const std::string& gameDir);

  TestHost host_;
  TempDir dir_;
};

}  // namespace jev::test
