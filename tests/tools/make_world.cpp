// jev-make-world: writes a served world (<root>/<host>/<path>) for the
// end-to-end tests that run the real launcher against jev-fakes.
//
//   jev-make-world ROOT VERSION...
//
// The manifest is the real one; the named versions get every file they need,
// with the fake game as their client JAR. Prints the Java the world's runtime
// wraps, and fails when this machine has no Java 17.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "support/game_world.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: jev-make-world ROOT VERSION...\n");
    return 2;
  }
  const std::string& java = jev::test::machineJava17();
  if (java.empty()) {
    std::fprintf(stderr, "jev-make-world: no Java 17 on this machine\n");
    return 1;
  }
  try {
    jev::test::GameWorld world(argv[1], std::vector<std::string>(argv + 2, argv + argc), java);
    std::printf("jev-make-world java=%s\n", java.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "jev-make-world: %s\n", e.what());
    return 1;
  }
  return 0;
}
