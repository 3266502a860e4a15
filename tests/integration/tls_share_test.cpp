#include "core/tls_share.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/download.h"
#include "core/http.h"
#include "core/mirror.h"
#include "fakes/fake_services.h"
#include "support/net_helpers.h"
#include "support/test_host.h"

namespace jev {
namespace {

using test::FakeServices;
using test::mirrorHost;

// A ranged file (32 range workers, each a thread with a handle of its own),
// a batch of small files on 16 workers and metadata on the other client: many
// TLS connections, one load of the trusted certificates.
TEST(TlsShareTest, ManyConnectionsOfBothClientsLoadTheCAsOnce) {
  FakeServices fakes;  // a CA file of its own: the store is loaded anew once
  test::TempDir dir;
  const std::string bigPath = "/v1/objects/big/client.jar";
  std::string big = test::randomBytes(21 * 1048576, 7);
  for (const auto& h : {mirrorHost(0), mirrorHost(1), mirrorHost(2), std::string("piston-data.mojang.com")})
    fakes.serve(h, bigPath, big);
  std::vector<BatchTask> tasks;
  for (int i = 0; i < 48; i++) {
    std::string bytes = test::randomBytes(2000 + i, 100 + i);
    std::string hash = test::sha1Hex(bytes);
    std::string path = "/" + hash.substr(0, 2) + "/" + hash;
    fakes.serve("resources.download.minecraft.net", path, bytes);
    tasks.push_back({"https://resources.download.minecraft.net" + path, {}, dir / ("objects" + path), hash, hash});
  }
  fakes.serve("piston-meta.mojang.com", "/mc/game/version_manifest_v2.json", "{}", "application/json");

  const int64_t loadsBefore = caLoadCount();
  const int64_t contextsBefore = tlsContextCount();
  Downloader d = NewDownloader();
  ASSERT_TRUE(d.Download("https://piston-data.mojang.com" + bigPath, dir / "client.jar", test::sha1Hex(big)).ok());
  ASSERT_TRUE(d.DownloadBatch(tasks, 16, nullptr).ok());
  ASSERT_TRUE(httpGet("https://piston-meta.mojang.com/mc/game/version_manifest_v2.json").ok());

  const int64_t contexts = tlsContextCount() - contextsBefore;
  EXPECT_GE(contexts, 2) << "connections set up";
  EXPECT_EQ(caLoadCount() - loadsBefore, 1) << "over " << contexts << " connections";
}

}  // namespace
}  // namespace jev
