#include <gtest/gtest.h>

#include "base/app_error.hpp"

namespace {

TEST(AppError, JsonHasCodeThenMessage) {
  const std::pair<zevrik::AppError, const char*> cases[] = {
      {zevrik::AppError::capture("Yakalama yok"), R"({"code":"CAPTURE","message":"Yakalama yok"})"},
      {zevrik::AppError::network(""), R"({"code":"NETWORK","message":""})"},
      {zevrik::AppError::api("x"), R"({"code":"API","message":"x"})"},
      {zevrik::AppError::storage("x"), R"({"code":"STORAGE","message":"x"})"},
      {zevrik::AppError::other("x"), R"({"code":"OTHER","message":"x"})"},
  };
  for (const auto& [error, json] : cases) EXPECT_EQ(zevrik::app_error_to_json(error).dump(), json);
}

TEST(AppError, MessageSurvivesTheJsonFormUnchanged) {
  const std::string message = "a \"quoted\" \\path\\ on\ntwo lines\ttab ü";
  const auto text = zevrik::app_error_to_json(zevrik::AppError::api(message)).dump();
  EXPECT_EQ(nlohmann::json::parse(text).at("message"), message);
}

TEST(AppError, DisplayFormIsTheMessageAlone) {
  for (auto kind : {zevrik::ErrorKind::Capture, zevrik::ErrorKind::Network, zevrik::ErrorKind::Api,
                    zevrik::ErrorKind::Storage, zevrik::ErrorKind::Other}) {
    EXPECT_EQ(zevrik::app_error_message({kind, "Monitör bulunamadı"}), "Monitör bulunamadı");
  }
}

TEST(AppError, FileErrorKeepsTheSystemsWording) {
  const auto error = zevrik::app_error_from_io(std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_EQ(error.kind, zevrik::ErrorKind::Storage);
  EXPECT_EQ(error.message, "No such file or directory (os error 2)");
}

}  // namespace
