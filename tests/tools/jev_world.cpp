// jev-world: writes the launch tests' served world to a directory, for the
// standalone fakes program (jev-fakes --root DIR) in end-to-end tests.
//
//   jev-world --out DIR [--java PATH] [VERSION]...
//
// VERSION defaults to 1.20.1 1.12.2 1.21.1; --java is the Java the fake Java
// 21 runtime runs (default: this machine's Java 17). Prints "jev-world ok".
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "support/game_world.h"

int main(int argc, char** argv) {
  std::string out, java = jev::test::machineJava17();
  std::vector<std::string> versions;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if ((a == "--out" || a == "--java") && i + 1 < argc) {
      (a == "--out" ? out : java) = argv[++i];
    } else if (!a.empty() && a[0] != '-') {
      versions.push_back(a);
    } else {
      out.clear();
      break;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: jev-world --out DIR [--java PATH] [VERSION]...\n");
    return 2;
  }
  if (versions.empty()) versions = {"1.20.1", "1.12.2", "1.21.1"};
  try {
    jev::test::GameWorld world(out, versions, java);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "jev-world: %s\n", e.what());
    return 1;
  }
  std::printf("jev-world ok\n");
  return 0;
}
