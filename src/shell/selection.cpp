/*
 * Turns an overlay drag's press and release points into a clamped, ordered box and decides whether
 * it was a click. It also converts the box into physical pixels and a size label, both rounded
 * halves up.
 */
#include "shell/selection.hpp"

#include <algorithm>
#include <cmath>

namespace shell {

namespace {
// Halves upward, also for negative values: the page's rounding.
long round_half_up(double v) { return static_cast<long>(std::floor(v + 0.5)); }

void replace_all(std::string& text, std::string_view key, long value) {
  const std::string number = std::to_string(value);
  // The next search starts after the inserted digits: with width 120, "{w}x{h}" becomes "120x{h}"
  // and the search resumes at index 3.
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + number.size()))
    text.replace(at, key.size(), number);
}
}  // namespace

// Taking the max with zero keeps std::clamp's upper bound at or above its lower bound when the
// size is negative.
Point clamp_to_window(Point p, double width, double height) {
  return {std::clamp(p.x, 0.0, std::max(width, 0.0)), std::clamp(p.y, 0.0, std::max(height, 0.0))};
}

Box box_between(Point a, Point b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// A drag under the threshold on either side is a click, so a 100 by 3 box selects nothing.
bool is_click(const Box& box) { return box.w < kClickThreshold || box.h < kClickThreshold; }

// For example, x = 0.5, w = 1 and scale 1.5 give corners 1 and 2, so the region is 1 wide, while
// the label rounds 1.5 up to 2.
std::array<int, 4> physical_region(const Box& box, double scale) {
  const auto x0 = round_half_up(box.x * scale), y0 = round_half_up(box.y * scale);
  const auto x1 = round_half_up((box.x + box.w) * scale);
  const auto y1 = round_half_up((box.y + box.h) * scale);
  return {static_cast<int>(std::min(x0, x1)), static_cast<int>(std::min(y0, y1)),
          static_cast<int>(std::abs(x1 - x0)), static_cast<int>(std::abs(y1 - y0))};
}

std::string size_label(std::string_view text, const Box& box, double scale) {
  std::string out(text);
  replace_all(out, "{w}", round_half_up(box.w * scale));
  replace_all(out, "{h}", round_half_up(box.h * scale));
  return out;
}

}  // namespace shell
