/*
 * Tests listing and deleting uploads against the local service. The fixture adds upload_one, which
 * registers, uploads a few bytes under a name, and clears the request log so later checks see only
 * their own requests. recent_uploads sends GET /device/images with a limit and an optional cursor.
 * It returns JSON holding only the described image fields and the cursor. delete_upload sends
 * DELETE with the id as one encoded path segment.
 */
#include "api/upload_list_commands.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/upload.hpp"
#include "base/app_error.hpp"
#include "service_fixture.hpp"
#include "support/record_samples.hpp"

namespace api {
namespace {

class UploadListTest : public ServiceTest {
 protected:
  // Returns the stored image's id, or empty text when the upload failed.
  std::string upload_one(const std::string& name) {
    const std::string token = registered_token();
    auto image = upload_image(new_api_client(url(), fast), token, {1, 2, 3}, name, "image/png");
    EXPECT_TRUE(image);
    service.clear_requests();
    return image ? image->id : std::string();
  }
};

TEST_F(UploadListTest, QueryHasLimitFirstThenTheCursor) {
  registered_token();
  // An absent cursor leaves the parameter out and an empty one is sent as cursor=, always after
  // limit. Special characters are form-encoded.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "limit=50"},
      {"", "limit=50&cursor="},
      {"c 1&x=/é", "limit=50&cursor=c+1%26x%3D%2F%C3%A9"}};
  for (const auto& [cursor, query] : cases) {
    service.clear_requests();
    (void)recent_uploads(url(), store, cursor, fast);
    const auto sent = service.requests_to("GET", "/device/images");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].query, query);
    EXPECT_EQ(sent[0].header("X-Device-Token"), stored_token());
  }
}

TEST_F(UploadListTest, ListsUploadsWithEveryImageField) {
  const std::string first = upload_one("a.png");
  const std::string second = upload_one("b.png");
  const auto list = recent_uploads(url(), store, std::nullopt, fast);
  ASSERT_TRUE(list) << list.error().message;
  ASSERT_EQ((*list)["items"].size(), 2u);
  EXPECT_EQ((*list)["items"][0]["id"], second) << "newest first, in the service's order";
  EXPECT_EQ((*list)["items"][1]["id"], first);
  // Every described field in order, and nothing else the service sent.
  std::vector<std::string> keys;
  std::vector<std::string> described;
  for (const auto& [key, value] : (*list)["items"][0].items()) keys.push_back(key);
  // The described order comes from serializing a default image record, so it follows the record
  // definition.
  const auto image = base::record::to_json(ImageDto{});
  for (const auto& [key, value] : image.items()) described.push_back(key);
  EXPECT_EQ(keys, described);
  // The cursor is null when the service gives none, and items is the reply's first key.
  EXPECT_TRUE((*list)["nextCursor"].is_null());
  EXPECT_EQ(list->begin().key(), "items");
}

TEST_F(UploadListTest, AnswerShapes) {
  registered_token();
  // A sample record plus an unknown member, to show unknown members are dropped.
  auto extra = base::record::to_json(support::sample<ImageDto>());
  extra["secret"] = "x";
  const std::string item = extra.dump();
  answer("GET", "/device/images", 200,
         R"({"items":[)" + item + R"(],"nextCursor":null,"total":9})");
  const auto ok = recent_uploads(url(), store, std::nullopt, fast);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->dump().find("secret"), std::string::npos);
  EXPECT_EQ(ok->dump().find("total"), std::string::npos);
  service.clear_answers();

  // A missing cursor comes back as an explicit null.
  answer("GET", "/device/images", 200, R"({"items":[]})");
  EXPECT_EQ(recent_uploads(url(), store, std::nullopt, fast).value().dump(),
            R"({"items":[],"nextCursor":null})");
  service.clear_answers();

  // A numeric cursor or one incomplete item fails the whole list as a decoding error.
  for (const std::string& body : {std::string(R"({"items":[],"nextCursor":7})"),
                                  R"({"items":[)" + item + R"(,{"id":"b"}]})"}) {
    answer("GET", "/device/images", 200, body);
    EXPECT_EQ(recent_uploads(url(), store, std::nullopt, fast).error(),
              base::AppError::network("error decoding response body"));
    service.clear_answers();
  }
}

TEST_F(UploadListTest, DeleteKeepsTheIdInOneSegment) {
  const std::string id = upload_one("a.png");
  EXPECT_TRUE(delete_upload(url(), store, id, fast).value().is_null());
  EXPECT_TRUE(service.images().empty());

  // The slash and question mark are percent-encoded, so the id stays one segment and adds no
  // query. The service knows no such image.
  EXPECT_EQ(delete_upload(url(), store, "a/b?c", fast).error(),
            base::AppError::api("no such image (NOT_FOUND)"));
  const auto sent = service.requests_to("DELETE", "/images/a%2Fb%3Fc");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].query.empty());
}

}  // namespace
}  // namespace api
