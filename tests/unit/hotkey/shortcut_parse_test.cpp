/*
 * Tests parse_shortcut, which turns a shortcut text into a Shortcut of modifier bits and a key
 * code, or into an error text.
 */
#include "base/shortcut_parse.hpp"

#include <gtest/gtest.h>

namespace {

using base::kModAlt;
using base::kModCtrl;
using base::kModShift;
using base::kModSuper;
using base::parse_shortcut;
using base::Shortcut;

TEST(ShortcutParse, AcceptedTexts) {
  struct Case {
    const char* text;
    Shortcut expected;
  };
  // Modifier names match in any case and order, with aliases such as Control and CommandOrControl,
  // and spaces around parts are ignored. Letters are stored lower-case, and the forms "KeyA" and
  // "Digit0" give the bare character.
  const Case cases[] = {
      {"PrintScreen", {0, 0xff61}},
      {"printscreen", {0, 0xff61}},
      {"Ctrl+Shift+S", {kModCtrl | kModShift, 's'}},
      {"Shift+Control+s", {kModCtrl | kModShift, 's'}},
      {"Alt+S", {kModAlt, 's'}},
      {"Super+Alt+Ctrl+Shift+Z", {kModCtrl | kModShift | kModAlt | kModSuper, 'z'}},
      {"CommandOrControl+KeyA", {kModCtrl, 'a'}},
      {" Ctrl + 7 ", {kModCtrl, '7'}},
      {"Digit0", {0, '0'}},
      {"F1", {0, 0xffbe}},
      {"Ctrl+F12", {kModCtrl, 0xffc9}},
      {"F24", {0, 0xffd5}},
      {"Escape", {0, 0xff1b}},
      {"Shift+Enter", {kModShift, 0xff0d}},
      {"Space", {0, 0x20}},
      {"ArrowLeft", {0, 0xff51}},
      {"PageDown", {0, 0xff56}},
      {"Numpad5", {0, 0xffb5}},
      {"Ctrl+Minus", {kModCtrl, '-'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_shortcut(c.text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(*parsed, c.expected);
  }
}

TEST(ShortcutParse, RefusedTextsComeBackWithAText) {
  struct Case {
    const char* text;
    const char* error_part;
  };
  // Each error must contain the fragment shown. "S+Ctrl" shows that the key must come last, and
  // "F01" that leading zeros are refused. "Ctrl-S" fails because "-" does not separate parts.
  const Case cases[] = {
      {"", "empty"},
      {"   ", "empty"},
      {"Ctrl+", "missing key"},
      {"+S", "missing key"},
      {"Ctrl++S", "missing key"},
      {"Ctrl+Shift", "no key"},
      {"Ctrl", "no key"},
      {"S+Ctrl", "last"},
      {"A+B", "last"},
      {"Ctrl+Ctrl+S", "twice"},
      {"Ctrl+Foo", "\"Foo\""},
      {"F0", "unknown key"},
      {"F25", "unknown key"},
      {"F01", "unknown key"},
      {"Hyper+S", "unknown key"},
      {"Ctrl-S", "unknown key"},
      {"Ş", "unknown key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_shortcut(c.text);
    ASSERT_FALSE(parsed.has_value());
    // The fragment is searched for, not matched in full, so the rest of the wording may change.
    EXPECT_NE(parsed.error().find(c.error_part), std::string::npos) << parsed.error();
  }
}

}  // namespace
