#include "shell/hotkey_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shell::ShortcutState;

struct Key {
  int code = 0;
  int id = 0;  // platform data that does not make two keys different
  bool operator==(const Key& other) const { return code == other.code; }
};

TEST(HotkeyTable, RefusesTheSameCombinationTwiceWithItsText) {
  shell::HotkeyTable<Key> table;
  table.add("Ctrl+A", {1, 1}, [](ShortcutState) {});
  EXPECT_TRUE(table.check_free("Ctrl+B", {2, 2}));
  const auto again = table.check_free("Ctrl+Shift+a", {1, 3});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "shortcut \"Ctrl+Shift+a\" is already registered");
}

// Auto-repeat sends presses without releases; a release without a press is someone else's.
TEST(HotkeyTable, ReportsTheFirstPressAndOnlyAReleaseAfterIt) {
  shell::HotkeyTable<Key> table;
  std::vector<ShortcutState> seen;
  auto& entry = table.add("F7", {7}, [&](ShortcutState s) { seen.push_back(s); });
  EXPECT_FALSE(table.release(entry));
  EXPECT_TRUE(table.press(entry));
  EXPECT_FALSE(table.press(entry));
  EXPECT_TRUE(table.release(entry));
  EXPECT_FALSE(table.release(entry));
  EXPECT_EQ(seen, (std::vector<ShortcutState>{ShortcutState::Pressed, ShortcutState::Released}));
}

// The hotkey's handler re-registers every shortcut when the setting changes.
TEST(HotkeyTable, AHandlerMayEmptyTheTableWhileItRuns) {
  shell::HotkeyTable<Key> table;
  int calls = 0;
  auto& entry = table.add("F7", {7}, [&](ShortcutState) {
    table.clear();
    table.add("F8", {8}, [](ShortcutState) {});
    ++calls;
  });
  EXPECT_TRUE(table.press(entry));
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(table.entries().size(), 1U);
  EXPECT_EQ(table.entries()[0].text, "F8");
}

}  // namespace
