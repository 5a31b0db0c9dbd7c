#pragma once
// The rules of an overlay's selection, apart from any window system: what a drag on a monitor's
// overlay makes of the pointer's press and release points. The native drag and the page's
// region both come from here.
#include <array>
#include <string>
#include <string_view>

namespace shell {

// A press and a release that moved less than this on either side, in logical pixels, is a
// click: it selects nothing. The page's own drag holds the same value
// (web/src/views/overlay/selectionRules.ts, kept to this one by a unit test).
inline constexpr double kClickThreshold = 4;

struct Point {
  double x = 0, y = 0;
};

// A rectangle in logical pixels, width and height never negative.
struct Box {
  double x = 0, y = 0, w = 0, h = 0;
};

// Every button starts a drag: the pointer's buttons are one to the selection.
constexpr bool starts_drag(unsigned /*button*/) { return true; }

// The point kept inside the overlay's window of width by height logical pixels.
Point clamp_to_window(Point p, double width, double height);

// The rectangle that two corners span, in either order.
Box box_between(Point a, Point b);

bool is_click(const Box& box);

// The region in physical pixels (x, y, w, h): the two corners converted one by one with scale
// and rounded halves up, so it may differ by a pixel from the size in the label.
std::array<int, 4> physical_region(const Box& box, double scale);

// The size label: "{w}" and "{h}" in the text replaced by the box's width and height times
// scale, rounded halves up.
std::string size_label(std::string_view text, const Box& box, double scale);

}  // namespace shell
