/*
 * Tests CommandCall, which carries one page call: its name, its JSON argument, the window label
 * and a reply callback. A call answers at most once, and if it is destroyed unanswered it answers
 * with a failure. Its readers check field types and name both the field and the command in their
 * errors. Reply builders must produce valid JSON even from invalid UTF-8.
 */
#include "shell/command.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "base/strict_json.hpp"

namespace {

struct Answer {
  std::optional<shell::Reply> reply;
  int count = 0;
};

shell::CommandCall call_with(const char* name, nlohmann::json arg, Answer& answer) {
  // The callback holds the Answer by reference, so the Answer must outlive the call.
  return shell::CommandCall(name, std::move(arg), "main", [&answer](shell::Reply r) {
    answer.reply = std::move(r);
    ++answer.count;
  });
}

TEST(CommandCall, IsAnsweredExactlyOnce) {
  Answer answer;
  {
    auto call = call_with("x", nlohmann::json::object(), answer);
    call.reply(shell::Reply::null());
    // The second reply is ignored; the first, "null", stays.
    call.reply(shell::Reply::fail_text("again"));
  }
  EXPECT_EQ(answer.count, 1);
  EXPECT_EQ(answer.reply->json, "null");
}

TEST(CommandCall, DroppedCallAnswersItself) {
  Answer answer;
  {
    auto call = call_with("upload_bytes", nlohmann::json::object(), answer);
    // A count of 1 proves that only the moved-to call answered, which it does with a failure when
    // it is destroyed unanswered.
    auto moved = std::move(call);  // the moved-from call must not answer
  }
  ASSERT_EQ(answer.count, 1);
  EXPECT_EQ(answer.reply->kind, shell::Reply::Kind::Failure);
}

TEST(CommandCall, IndexMustBeANonNegativeInteger) {
  Answer answer;
  const std::pair<const char*, bool> cases[] = {
      {R"({"index": 0})", true},     {R"({"index": 7})", true},    {R"({})", false},
      {R"({"index": -1})", false},   {R"({"index": 1.5})", false}, {R"({"index": "1"})", false},
      {R"({"index": null})", false}, {R"({"index": 1e2})", false},
  };
  // 1e2 is refused although its value is whole, because JSON parses it as a float.
  for (auto [text, ok] : cases) {
    auto call = call_with("overlay_info", nlohmann::json::parse(text), answer);
    auto index = call.read_u64("index");
    EXPECT_EQ(index.has_value(), ok) << text;
    if (!ok) {
      EXPECT_NE(index.error().find("index"), std::string::npos) << text;
      EXPECT_NE(index.error().find("overlay_info"), std::string::npos) << text;
    }
    // Replying here keeps the call from answering a failure itself when it goes out of scope.
    call.reply(shell::Reply::null());
  }
}

TEST(CommandCall, OptionalTextTakesNullAndAbsence) {
  Answer answer;
  auto call = call_with("show_main", nlohmann::json::parse(R"({"route": null, "id": 3})"), answer);
  // Null and absence both succeed as nullopt, while a number is an error for both readers.
  EXPECT_EQ(call.read_optional_string("route").value(), std::nullopt);
  EXPECT_EQ(call.read_optional_string("missing").value(), std::nullopt);
  EXPECT_FALSE(call.read_optional_string("id").has_value());
  EXPECT_FALSE(call.read_string("id").has_value());
  call.reply(shell::Reply::null());
}

TEST(Reply, FailureTextIsAJsonString) {
  // The text is JSON-encoded, with the quotes and the newline escaped.
  EXPECT_EQ(shell::Reply::fail_text("a \"b\"\n").json, R"("a \"b\"\n")");
}

// Whatever bytes a page body, a path, a file name or the service hold, the answer is valid
// JSON with U+FFFD in their place, and nothing throws.
TEST(Reply, InvalidUtf8InAnyReplyBecomesTheReplacementCharacter) {
  const std::string body = "{\"\xff\":1}";  // the 7 bytes a page may send
  // The strict parser refuses the body, and its error text, which may carry the bad byte, feeds
  // the first case.
  const auto parse_error = base::parse_json_strict(body);
  ASSERT_FALSE(parse_error);
  nlohmann::ordered_json error_record = {{"code", "API"}, {"message", "hizmet \xc0\xae dedi"}};
  const struct {
    const char* path;
    std::function<shell::Reply()> make;
  } cases[] = {
      {"command body",
       [&] {
         return shell::Reply::fail_text("invalid args for command js_log: " + parse_error.error());
       }},
      {"path header",
       [] { return shell::Reply::fail_text("forbidden path: /tmp/\xc0\xae\xc0\xae/x"); }},
      {"service text", [&] { return shell::Reply::fail(error_record); }},
      {"file name", [] { return shell::Reply::ok(nlohmann::json("/home/ad\xff\xfe/a.png")); }},
      {"file names",
       [] {
         return shell::Reply::ok(nlohmann::ordered_json::array({"\xfe", "ok"}));
       }},
  };
  for (const auto& c : cases) {
    shell::Reply reply;
    ASSERT_NO_THROW(reply = c.make()) << c.path;
    // Parsing with exceptions off marks bad input as discarded rather than throwing.
    const auto parsed = nlohmann::json::parse(reply.json, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << c.path << ": " << reply.json;
    EXPECT_NE(reply.json.find("\uFFFD"), std::string::npos) << c.path << ": " << reply.json;
  }
}

}  // namespace
