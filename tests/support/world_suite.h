// A test suite over one served game world: the world is made once for all
// the suite's tests (it is large), and each test gets fresh in-process fakes
// serving it. Without a Java 17 on the machine the tests are skipped.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_services.h"
#include "support/game_world.h"
#include "support/test_host.h"

namespace jev::test {

class WorldSuite : public ::testing::Test {
 protected:
  // Called from the suite's own SetUpTestSuite with the versions it needs.
  static void openWorld(const std::vector<std::string>& versionIDs);
  static void TearDownTestSuite();

  // A suite's own SetUp calls this first and stops when IsSkipped().
  void SetUp() override;

  static GameWorld* world_;
  std::unique_ptr<FakeServices> fakes_;

 private:
  static TempDir* worldDir_;
};

}  // namespace jev::test
