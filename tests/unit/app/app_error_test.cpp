/*
 * Tests the application error type. Each kind serializes to JSON with the code first and the
 * message second. The message round-trips through JSON unchanged, and the display form is the
 * message alone. An operating-system file error becomes a storage error that keeps the system's
 * wording.
 */
#include <gtest/gtest.h>

#include "base/app_error.hpp"

namespace {

TEST(AppError, JsonHasCodeThenMessage) {
  const std::pair<base::AppError, const char*> cases[] = {
      {base::AppError::capture("Yakalama yok"), R"({"code":"CAPTURE","message":"Yakalama yok"})"},
      {base::AppError::network(""), R"({"code":"NETWORK","message":""})"},
      {base::AppError::api("x"), R"({"code":"API","message":"x"})"},
      {base::AppError::storage("x"), R"({"code":"STORAGE","message":"x"})"},
      {base::AppError::other("x"), R"({"code":"OTHER","message":"x"})"},
  };
  for (const auto& [error, json] : cases) EXPECT_EQ(base::app_error_to_json(error).dump(), json);
}

TEST(AppError, MessageSurvivesTheJsonFormUnchanged) {
  const std::string message = "a \"quoted\" \\path\\ on\ntwo lines\ttab ü";
  const auto text = base::app_error_to_json(base::AppError::api(message)).dump();
  // Quotes, backslashes, a newline, a tab and non-ASCII text all come back identical after
  // parsing.
  EXPECT_EQ(nlohmann::json::parse(text).at("message"), message);
}

TEST(AppError, DisplayFormIsTheMessageAlone) {
  for (auto kind : {base::ErrorKind::Capture, base::ErrorKind::Network, base::ErrorKind::Api,
                    base::ErrorKind::Storage, base::ErrorKind::Other}) {
    EXPECT_EQ(base::app_error_message({kind, "Monitör bulunamadı"}), "Monitör bulunamadı");
  }
}

TEST(AppError, FileErrorKeepsTheSystemsWording) {
  const auto error =
      base::app_error_from_io(std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_EQ(error.kind, base::ErrorKind::Storage);
  // The system's text is followed by the error number in parentheses.
  EXPECT_EQ(error.message, "No such file or directory (os error 2)");
}

}  // namespace
