/*
 * Builds one world per suite in a temporary directory, frees both after the suite, and gives each
 * test fresh fakes serving the world's root; without Java 17, world_ stays null and SetUp skips.
 */
#include "support/world_suite.h"

namespace jev::test {

GameWorld* WorldSuite::world_ = nullptr;
TempDir* WorldSuite::worldDir_ = nullptr;

void WorldSuite::openWorld(const std::vector<std::string>& versionIDs) {
  if (machineJava17().empty()) return;
  worldDir_ = new TempDir();
  world_ = new GameWorld(worldDir_->path() + "/world", versionIDs, machineJava17());
}

void WorldSuite::TearDownTestSuite() {
  delete world_;
  delete worldDir_;
  world_ = nullptr;
  worldDir_ = nullptr;
}

void WorldSuite::SetUp() {
  if (!world_) GTEST_SKIP() << "no Java 17 on this machine";
  fakes_ = std::make_unique<FakeServices>();
  fakes_->serveDir(world_->root());
}

}  // namespace jev::test
