/*
 * Works out the window's opening size from the screen, and maps Win32 hit-test codes to window
 * edges.
 */
#include "ui/host/window_size.h"

#include <algorithm>

namespace jev {
namespace {

// A 1280-wide screen gives 960, which is raised to 1200 and then capped at 1200 (1280 − 80). A
// 1024-wide screen gives 768, raised to 1200, then capped at 944.
int sideLength(int screen, int minimum) {
  int v = static_cast<int>(screen * 0.75);
  v = std::max(v, minimum);
  return std::min(v, screen - 80);
}

}  // namespace

WindowSize windowSize(int screenWidth, int screenHeight) {
  return {sideLength(screenWidth, 1200), sideLength(screenHeight, 800)};
}

// WindowEdge is declared in a different order from the codes, so the mapping has to be spelled out
// case by case.
std::optional<WindowEdge> edgeForHitTest(int64_t code) {
  switch (code) {
    case 10:
      return WindowEdge::West;
    case 11:
      return WindowEdge::East;
    case 12:
      return WindowEdge::North;
    case 13:
      return WindowEdge::NorthWest;
    case 14:
      return WindowEdge::NorthEast;
    case 15:
      return WindowEdge::South;
    case 16:
      return WindowEdge::SouthWest;
    case 17:
      return WindowEdge::SouthEast;
    default:
      return std::nullopt;
  }
}

}  // namespace jev
