/*
 * Paints a still image of the page's boot screen with cairo: the theme's background, then a grid
 * masked by a radial fade, then an accent glow. The dark or light palette is chosen from the
 * pointer given when the draw handler is connected. pageBackground gives the same background
 * colour as a GdkRGBA.
 */
#include "ui/host/gtk/boot_backdrop.h"

#include <cmath>

namespace jev {
namespace {

// The page's tokens of one theme: background, grid line, accent glow.
struct Palette {
  double background[3];
  double grid[3];
  double gridAlpha;
  double glow[3];
  double glowAlpha;  // the glow's opacity when its animation begins
};

constexpr Palette kDark{
    {10 / 255.0, 14 / 255.0, 20 / 255.0}, {1, 1, 1}, 0.055, {74 / 255.0, 222 / 255.0, 128 / 255.0}, 0.35 * 0.4};
constexpr Palette kLight{{238 / 255.0, 241 / 255.0, 246 / 255.0},
                         {15 / 255.0, 23 / 255.0, 42 / 255.0},
                         0.06,
                         {22 / 255.0, 163 / 255.0, 74 / 255.0},
                         0.25 * 0.4};
constexpr double kTile = 40;

gboolean draw(GtkWidget* widget, cairo_t* cr, gpointer light) {
  const Palette& p = light ? kLight : kDark;
  const double w = gtk_widget_get_allocated_width(widget);
  const double h = gtk_widget_get_allocated_height(widget);
  cairo_set_source_rgb(cr, p.background[0], p.background[1], p.background[2]);
  cairo_paint(cr);

  // A 40 px grid centred on the window, fading out from the middle.
  cairo_push_group(cr);
  cairo_set_source_rgba(cr, p.grid[0], p.grid[1], p.grid[2], p.gridAlpha);
  cairo_set_line_width(cr, 1);
  // The start offset puts a line at w/2 - 20, so the tiles centre on the window: for w = 1000,
  // fmod(480, 40) = 0, giving lines at 0, 40, … 480, 520.
  for (double x = std::fmod(w / 2 - kTile / 2, kTile); x < w; x += kTile) {
    // Flooring and adding 0.5 puts each 1-pixel line on a pixel centre, so it stays sharp.
    cairo_move_to(cr, std::floor(x) + 0.5, 0);
    cairo_line_to(cr, std::floor(x) + 0.5, h);
  }
  for (double y = std::fmod(h / 2 - kTile / 2, kTile); y < h; y += kTile) {
    cairo_move_to(cr, 0, std::floor(y) + 0.5);
    cairo_line_to(cr, w, std::floor(y) + 0.5);
  }
  cairo_stroke(cr);
  cairo_pattern_t* grid = cairo_pop_group(cr);
  // An ellipse reaching the corners: opaque to 20 %, gone at 72 %.
  cairo_pattern_t* fade = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
  cairo_pattern_add_color_stop_rgba(fade, 0.20, 0, 0, 0, 1);
  cairo_pattern_add_color_stop_rgba(fade, 0.72, 0, 0, 0, 0);
  cairo_matrix_t m;
  // Translating by the centre first and then scaling puts each corner at (1/√2, 1/√2), at distance
  // 1 from the origin, which is the fade's outer radius.
  cairo_matrix_init_scale(&m, 1 / (w / 2 * M_SQRT2), 1 / (h / 2 * M_SQRT2));
  cairo_matrix_translate(&m, -w / 2, -h / 2);
  cairo_pattern_set_matrix(fade, &m);
  cairo_set_source(cr, grid);
  // The grid shows only through the fade's alpha.
  cairo_mask(cr, fade);
  cairo_pattern_destroy(fade);
  cairo_pattern_destroy(grid);

  // The accent glow a little above the middle.
  const double radius = 360 * M_SQRT2 * 0.62 * 0.92;
  cairo_pattern_t* glow = cairo_pattern_create_radial(w / 2, h * 0.46, 0, w / 2, h * 0.46, radius);
  cairo_pattern_add_color_stop_rgba(glow, 0, p.glow[0], p.glow[1], p.glow[2], p.glowAlpha);
  cairo_pattern_add_color_stop_rgba(glow, 1, p.glow[0], p.glow[1], p.glow[2], 0);
  cairo_set_source(cr, glow);
  cairo_paint(cr);
  cairo_pattern_destroy(glow);
  return TRUE;
}

}  // namespace

GtkWidget* newBootBackdrop(bool light) {
  GtkWidget* area = gtk_drawing_area_new();
  // The theme flag travels in the user-data pointer, so draw needs no allocated state.
  g_signal_connect(area, "draw", G_CALLBACK(draw), GINT_TO_POINTER(light));
  return area;
}

GdkRGBA pageBackground(bool light) {
  const Palette& p = light ? kLight : kDark;
  return GdkRGBA{p.background[0], p.background[1], p.background[2], 1.0};
}

}  // namespace jev
