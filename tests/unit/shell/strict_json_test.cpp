// The one JSON reader of outside text: depth limit, duplicate keys, errors as texts.
#include "base/strict_json.hpp"

#include <gtest/gtest.h>

namespace {

using base::DuplicateKeys;
using base::kMaxJsonDepth;
using base::parse_json_limited;

// Builds depth levels of nesting. For '{' each level is {"k": and the innermost value is 1; for
// '[' each level is [ and nothing sits inside. For example, nested(2,'{','}') gives {"k":{"k":1}}
// and nested(2,'[',']') gives [[]].
std::string nested(std::size_t depth, char open, char close, std::string_view inner = "") {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open == '{' ? std::string("{\"k\":") : "[";
  text += inner.empty() ? (open == '{' ? "1" : "") : std::string(inner);
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(StrictJson, NestingUpToTheLimitIsReadAndDeeperIsRefusedWithoutCrashing) {
  struct Case {
    std::string name;
    std::string text;
    bool readable;
  } cases[] = {
      {"arrays at the limit", nested(kMaxJsonDepth, '[', ']'), true},
      {"objects at the limit", nested(kMaxJsonDepth, '{', '}'), true},
      {"arrays one deeper", nested(kMaxJsonDepth + 1, '[', ']'), false},
      {"objects one deeper", nested(kMaxJsonDepth + 1, '{', '}'), false},
      {"mixed one deeper", "[" + nested(kMaxJsonDepth, '{', '}') + "]", false},
      // Deep enough to overflow the stack when copied, compared or written.
      {"300000 arrays", nested(300000, '[', ']'), false},
      {"300000 arrays, never closed", std::string(300000, '['), false},
      {"deep under an unknown member", R"({"settings":{},"x":)" + nested(200000, '[', ']') + "}",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs in both duplicate-key modes, so the depth limit must hold in either one.
    for (auto duplicates : {DuplicateKeys::Refuse, DuplicateKeys::KeepLast}) {
      auto parsed = parse_json_limited(c.text, duplicates);
      ASSERT_EQ(parsed.has_value(), c.readable);
      if (c.readable) {
        // What was read can be copied and written again.
        const nlohmann::json copy = *parsed;
        // Compares with the library's own parse of the same text, so the limited reader must
        // produce the same value, not merely accept the text.
        EXPECT_EQ(copy.dump(), nlohmann::json::parse(c.text).dump());
      } else if (c.text.starts_with("[[") || c.text.starts_with("{\"")) {
        // Only texts starting with [[ or {" have their message checked; the mixed case starts with
        // [{ and only has to fail.
        EXPECT_EQ(parsed.error(), base::too_deep_text());
      }
    }
  }
  EXPECT_EQ(base::too_deep_text(), "the value is nested deeper than 128 levels");
}

TEST(StrictJson, DuplicateKeysAreRefusedOrLastOneKept) {
  const char* text = R"({"a":1,"o":{"b":1,"b":2},"a":3})";
  // Refuse reports b inside o, the first repeated key the reader meets, before the outer a
  // repeats.
  EXPECT_EQ(parse_json_limited(text, DuplicateKeys::Refuse).error(), "duplicate field `b`");
  // KeepLast keeps the later value at each level: a becomes 3 and o.b becomes 2.
  EXPECT_EQ(parse_json_limited(text, DuplicateKeys::KeepLast),
            nlohmann::json::parse(R"({"a":3,"o":{"b":2}})"));
  // The same key in different objects is no duplicate.
  EXPECT_EQ(base::parse_json_strict(R"([{"a":1},{"a":2}])"),
            nlohmann::json::parse(R"([{"a":1},{"a":2}])"));
}

TEST(StrictJson, ValuesOfEveryKindAndParserErrorsAsTexts) {
  const char* text = R"( {"n":null,"t":true,"i":-3,"u":18446744073709551615,"f":1.5,)"
                     R"("s":"ü\n","a":[1,[],{}],"e":{}} )";
  auto parsed = base::parse_json_strict(text);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(*parsed, nlohmann::json::parse(text));
  // 18446744073709551615 is the largest unsigned 64-bit value and must stay unsigned; -3 must stay
  // a signed integer.
  EXPECT_TRUE((*parsed)["u"].is_number_unsigned());
  EXPECT_TRUE((*parsed)["i"].is_number_integer());

  // Empty text, an unclosed object, a trailing comma, a second value after the first, a cut-off
  // literal and an invalid UTF-8 byte inside a string must each fail with the library's
  // parse_error text.
  for (const char* bad : {"", "{", "[1,]", "{\"a\":1} {}", "nul", "\"\xff\""}) {
    auto refused = base::parse_json_strict(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_TRUE(refused.error().starts_with("[json.exception.parse_error.")) << refused.error();
  }
}

}  // namespace
