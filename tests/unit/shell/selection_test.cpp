// What a drag on an overlay selects: clicks, regions in physical pixels, the size label.
#include "shell/selection.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using shell::Point;

TEST(Selection, APressAndReleaseThatMovesLessThanFourPixelsIsAClick) {
  struct Case {
    Point from, to;
    bool click;
  } cases[] = {
      {{10, 10}, {10, 10}, true},   // no move at all
      {{10, 10}, {13, 13}, true},   // 3 x 3: the smallest move that once made a region
      {{10, 10}, {13, 400}, true},  // narrow
      {{10, 10}, {400, 13}, true},  // flat
      {{10, 10}, {14, 14}, false},  // exactly 4 x 4 is a region
      {{14, 14}, {10, 10}, false},  // in either direction
      {{10, 10}, {13.9, 20}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::is_click(shell::box_between(c.from, c.to)), c.click)
        << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y;
  }
}

// The page's own drag, for when the page holds the pointer, keeps a copy of the threshold.
TEST(Selection, ThePageClicksWithTheSameThreshold) {
  std::ifstream in(std::filesystem::path(ZEVRIK_WEB_SRC) / "views/overlay/selectionRules.ts");
  ASSERT_TRUE(in) << "web/src/views/overlay/selectionRules.ts";
  std::stringstream text;
  text << in.rdbuf();
  const std::string expected =
      "export const CLICK_THRESHOLD = " + std::to_string(static_cast<int>(shell::kClickThreshold)) +
      ";";
  EXPECT_NE(text.str().find(expected), std::string::npos)
      << "web/src/views/overlay/selectionRules.ts must hold: " << expected;
}

TEST(Selection, TheRegionConvertsEachCornerToPhysicalPixels) {
  struct Case {
    Point from, to;
    double scale;
    std::array<int, 4> region;
    const char* label;
  } cases[] = {
      {{400, 250}, {1000, 650}, 1, {400, 250, 600, 400}, "600 × 400"},
      {{1000, 650}, {400, 250}, 1, {400, 250, 600, 400}, "600 × 400"},
      // Corners 1.5 and 9 round to 2 and 9; the label rounds 7.5 to 8.
      {{1, 1}, {6, 6}, 1.5, {2, 2, 7, 7}, "8 × 8"},
      {{10, 20}, {110, 70}, 2, {20, 40, 200, 100}, "200 × 100"},
  };
  for (const auto& c : cases) {
    const auto box = shell::box_between(c.from, c.to);
    EXPECT_EQ(shell::physical_region(box, c.scale), c.region);
    EXPECT_EQ(shell::size_label("{w} × {h}", box, c.scale), c.label);
  }
}

TEST(Selection, APointerOutsideTheWindowCountsAtItsEdge) {
  EXPECT_EQ(shell::box_between(shell::clamp_to_window({-30, 50}, 1920, 1080),
                               shell::clamp_to_window({2000, 1200}, 1920, 1080))
                .w,
            1920);
  const auto p = shell::clamp_to_window({-5, 2000}, 1280, 1024);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 1024);
  const auto inside = shell::clamp_to_window({300.5, 200.25}, 1280, 1024);
  EXPECT_EQ(inside.x, 300.5);
  EXPECT_EQ(inside.y, 200.25);
}

TEST(Selection, TheLabelTakesTheTextsOwnOrder) {
  const shell::Box box{0, 0, 30, 20};
  EXPECT_EQ(shell::size_label("{h} yüksek, {w} geniş", box, 1), "20 yüksek, 30 geniş");
  EXPECT_EQ(shell::size_label("boyut", box, 1), "boyut");
}

}  // namespace
