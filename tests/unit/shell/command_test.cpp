#include <gtest/gtest.h>

#include "shell/command.hpp"

namespace {

struct Answer {
  std::optional<shell::Reply> reply;
  int count = 0;
};

shell::CommandCall call_with(const char* name, nlohmann::json arg, Answer& answer) {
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
    call.reply(shell::Reply::fail_text("again"));
  }
  EXPECT_EQ(answer.count, 1);
  EXPECT_EQ(answer.reply->json, "null");
}

TEST(CommandCall, DroppedCallAnswersItself) {
  Answer answer;
  {
    auto call = call_with("upload_bytes", nlohmann::json::object(), answer);
    auto moved = std::move(call);  // the moved-from call must not answer
  }
  ASSERT_EQ(answer.count, 1);
  EXPECT_EQ(answer.reply->kind, shell::Reply::Kind::Failure);
}

TEST(CommandCall, IndexMustBeANonNegativeInteger) {
  Answer answer;
  const std::pair<const char*, bool> cases[] = {
      {R"({"index": 0})", true},     {R"({"index": 7})", true},      {R"({})", false},
      {R"({"index": -1})", false},   {R"({"index": 1.5})", false},   {R"({"index": "1"})", false},
      {R"({"index": null})", false}, {R"({"index": 1e2})", false},
  };
  for (auto [text, ok] : cases) {
    auto call = call_with("overlay_info", nlohmann::json::parse(text), answer);
    auto index = call.read_u64("index");
    EXPECT_EQ(index.has_value(), ok) << text;
    if (!ok) {
      EXPECT_NE(index.error().find("index"), std::string::npos) << text;
      EXPECT_NE(index.error().find("overlay_info"), std::string::npos) << text;
    }
    call.reply(shell::Reply::null());
  }
}

TEST(CommandCall, OptionalTextTakesNullAndAbsence) {
  Answer answer;
  auto call = call_with("show_main", nlohmann::json::parse(R"({"route": null, "id": 3})"), answer);
  EXPECT_EQ(call.read_optional_string("route").value(), std::nullopt);
  EXPECT_EQ(call.read_optional_string("missing").value(), std::nullopt);
  EXPECT_FALSE(call.read_optional_string("id").has_value());
  EXPECT_FALSE(call.read_string("id").has_value());
  call.reply(shell::Reply::null());
}

TEST(Reply, FailureTextIsAJsonString) {
  EXPECT_EQ(shell::Reply::fail_text("a \"b\"\n").json, R"("a \"b\"\n")");
}

}  // namespace
