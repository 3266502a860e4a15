// How large the window opens, and which window edge each of the page's
// resize zones drags.
#pragma once

#include <cstdint>
#include <optional>

namespace jev {

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

// Three quarters of the screen, at least 1200 × 800, but at most the screen
// less 80 pixels; that limit is applied last, so it wins on small screens.
WindowSize windowSize(int screenWidth, int screenHeight);

// Window edges, in the order of GdkWindowEdge.
enum class WindowEdge { NorthWest, North, NorthEast, West, East, SouthWest, South, SouthEast };

// The page's resize zones send the Win32 hit-test codes of their edges
// (HTLEFT 10 .. HTBOTTOMRIGHT 17). Any other code has no edge.
std::optional<WindowEdge> edgeForHitTest(int64_t code);

}  // namespace jev
