/*
 * Tests the record readers and writers for the service's answers. read_record parses the text and
 * hands the tree to a per-record reader. That reader either accepts exactly the shapes its record
 * allows or refuses the whole text. An image record may come as an object with named members or as
 * an array of values in field order, and both forms must yield equal records. The writers produce
 * compact JSON in field order and write absent optional fields as null.
 */
#include "api/records.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app_error_printer.hpp"
#include "base/app_error.hpp"

namespace api {
namespace {

// The fourteen required image members without a closing brace, so image_with can append more
// members before closing it.
const std::string kImageObject =
    R"({"id":"a1","url":"http://h/a1","direct":"http://h/a1.png","thumb":"data:x","medium":"m",)"
    R"("width":640,"height":480,"size":12345,"mime":"image/png","bbcode":"[img]x[/img]",)"
    R"J("html":"<img>","markdown":"![](x)","createdAt":"2024-01-02T03:04:05Z","viewCount":7)J";

std::string image_with(const std::string& extra) { return kImageObject + extra + "}"; }

// Reads text as an image record, where an empty optional means the reader refused it.
std::optional<ImageDto> image(const std::string& text) {
  return read_record(text, &read_image_dto);
}

// The same fourteen values in field order, for the array form; a fifteenth value would be
// expiresAt.
const std::string kImageValues14 =
    R"J("a1","http://h/a1","http://h/a1.png","data:x","m",640,480,12345,"image/png","[img]x[/img]","<img>","![](x)","2024-01-02T03:04:05Z",7)J";

TEST(ImageDtoReader, ObjectAndArrayFormsReadTheSame) {
  const auto object = image(image_with(R"(,"expiresAt":"2030-01-01")"));
  ASSERT_TRUE(object);
  EXPECT_EQ(object->id, "a1");
  EXPECT_EQ(object->width, 640u);
  EXPECT_EQ(object->viewCount, 7u);
  EXPECT_EQ(object->expiresAt, "2030-01-01");

  // Fifteen values, the last being expiresAt, must equal the object form field for field.
  const auto array = image("[" + kImageValues14 + R"(,"2030-01-01"])");
  ASSERT_TRUE(array);
  EXPECT_EQ(*array, *object);

  // With only fourteen values, the optional expiresAt is absent.
  const auto fourteen = image("[" + kImageValues14 + "]");
  ASSERT_TRUE(fourteen);
  EXPECT_FALSE(fourteen->expiresAt);
}

TEST(ImageDtoReader, ExpiresAtMissingOrNullIsNone) {
  for (const std::string& extra : {std::string(), std::string(R"(,"expiresAt":null)")}) {
    const auto d = image(image_with(extra));
    ASSERT_TRUE(d) << extra;
    EXPECT_FALSE(d->expiresAt);
    // An absent expiresAt is still written, as null, as the last member.
    EXPECT_NE(serialize_image_dto(*d).find(R"("expiresAt":null})"), std::string::npos);
  }
}

TEST(ImageDtoReader, RefusesWhatTheRecordDoesNotAllow) {
  // Cutting at the last comma drops viewCount and leaves thirteen values.
  const std::string thirteen = kImageValues14.substr(0, kImageValues14.rfind(','));
  // Each case breaks one rule. Integers must be plain digits within the field's unsigned range,
  // and strings must be strings. Every required member must appear exactly once, and the array
  // form takes fourteen or fifteen values. The text must be one JSON value in valid UTF-8 with
  // nothing before or after it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"width with a decimal point",
       R"({"id":"a1","url":"u","direct":"d","thumb":"t","medium":"m","width":640.0,"height":1,"size":1,"mime":"m","bbcode":"b","html":"h","markdown":"k","createdAt":"c","viewCount":1})"},
      {"width with an exponent",
       R"({"id":"a1","url":"u","direct":"d","thumb":"t","medium":"m","width":1e2,"height":1,"size":1,"mime":"m","bbcode":"b","html":"h","markdown":"k","createdAt":"c","viewCount":1})"},
      {"width of 2^32",
       R"({"id":"a1","url":"u","direct":"d","thumb":"t","medium":"m","width":4294967296,"height":1,"size":1,"mime":"m","bbcode":"b","html":"h","markdown":"k","createdAt":"c","viewCount":1})"},
      {"negative viewCount",
       R"({"id":"a1","url":"u","direct":"d","thumb":"t","medium":"m","width":1,"height":1,"size":1,"mime":"m","bbcode":"b","html":"h","markdown":"k","createdAt":"c","viewCount":-1})"},
      {"createdAt as a number",
       R"({"id":"a1","url":"u","direct":"d","thumb":"t","medium":"m","width":1,"height":1,"size":1,"mime":"m","bbcode":"b","html":"h","markdown":"k","createdAt":5,"viewCount":1})"},
      {"missing required field", R"({"id":"a1"})"},
      {"field given twice", image_with(R"(,"id":"again")")},
      {"expiresAt as a number", image_with(R"(,"expiresAt":3)")},
      {"13 values", "[" + thirteen + "]"},
      {"16 values", "[" + kImageValues14 + R"(,null,"extra"])"},
      {"a string", R"("a1")"},
      {"null", "null"},
      {"trailing characters", image_with("") + " x"},
      {"leading byte-order mark", "\xEF\xBB\xBF" + image_with("")},
      {"invalid UTF-8 inside a string", image_with(R"(,"x":")" + std::string("\xC3\x28") + "\"")},
  };
  for (const auto& [name, text] : cases) EXPECT_FALSE(image(text)) << name;
}

TEST(ImageDtoReader, LargeSizeReadsAndUnknownMembersAreDropped) {
  // width sits at the 32-bit limit and size at the 64-bit limit, and both are accepted. The nested
  // extra member is read past and not kept.
  const auto d = image(
      R"({"extra":{"nested":[1,2,{"a":null}]},"id":"a1","url":"u","direct":"d","thumb":"t","medium":"m","width":4294967295,"height":1,"size":18446744073709551615,"mime":"m","bbcode":"b","html":"h","markdown":"k","createdAt":"c","viewCount":0})");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->width, 4294967295u);
  EXPECT_EQ(d->size, 18446744073709551615ull);
  EXPECT_EQ(serialize_image_dto(*d).find("extra"), std::string::npos);
}

// Unset fields are written as empty strings and zeros. Quotes, newlines and control bytes are
// escaped, while slashes and non-ASCII letters are written as they are.
TEST(ImageDtoWriter, WritesFifteenMembersInOrderCompactly) {
  ImageDto d;
  d.id = "i\"d";
  d.url = "http://h/a/b";
  d.html = "<img src=\"x\">\n\x01";
  d.markdown = "çğış";
  d.width = 3;
  d.size = 5000000000ull;
  EXPECT_EQ(
      serialize_image_dto(d),
      R"({"id":"i\"d","url":"http://h/a/b","direct":"","thumb":"","medium":"","width":3,"height":0,"size":5000000000,"mime":"","bbcode":"","html":"<img src=\"x\">\n\u0001","markdown":"çğış","createdAt":"","viewCount":0,"expiresAt":null})");
  d.expiresAt = "soon";
  EXPECT_NE(serialize_image_dto(d).find(R"("expiresAt":"soon"})"), std::string::npos);
}

// Items are told apart by shape. An item whose image member reads as an image is an image, even
// with an error beside it. Otherwise a complete error member makes it an error, as with the
// numeric image in the second item. The third item's image is in array form.
TEST(UploadResponseReader, TellsTheTwoFormsApartByShape) {
  const std::string img = image_with("");
  const auto r = read_record(
      R"({"results":[{"image":)" + img +
          R"(,"error":{"code":"E","message":"M"}},{"error":{"code":"E2","message":"Rejected"},"image":5},{"image":[)" +
          kImageValues14 + "]}]}",
      &read_upload_response);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->results.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<ImageDto>(r->results[0]));
  ASSERT_TRUE(std::holds_alternative<ApiErrorBody>(r->results[1]));
  EXPECT_EQ(std::get<ApiErrorBody>(r->results[1]), (ApiErrorBody{"E2", "Rejected"}));
  EXPECT_TRUE(std::holds_alternative<ImageDto>(r->results[2]));

  // An empty results array is a valid answer with no results.
  const auto empty = read_record(std::string(R"({"results":[]})"), &read_upload_response);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->results.empty());
}

// One bad item refuses the whole answer, even when other items are good. A null or missing results
// member is refused. So is an item with neither member, an item that is itself an array, and an
// error without its message.
TEST(UploadResponseReader, RefusesBadAnswersWhole) {
  const std::string img = image_with("");
  for (const std::string& text : {
           std::string(R"({"results":null})"),
           std::string(R"({})"),
           std::string(R"({"results":[{}]})"),
           std::string(R"({"results":[{"other":1}]})"),
           R"({"results":[[)" + img + "]]}",
           R"({"results":[{"image":)" + img + R"(},{"image":{"id":"bad"}}]})",
           std::string(R"({"results":[{"error":{"code":"E"}}]})"),
       }) {
    EXPECT_FALSE(read_record(text, &read_upload_response)) << text;
  }
}

// Surrounding whitespace and extra members are allowed, and the error may also be a two-value
// array. Code and message must both be strings that appear once, and the text must be JSON.
TEST(ApiErrorEnvelopeReader, NeedsBothTextsOnce) {
  EXPECT_TRUE(read_record(
      std::string(R"( {"error":{"code":"E1","message":"Invalid","details":[1]},"x":2} )"),
      &read_api_error_envelope));
  EXPECT_TRUE(read_record(std::string(R"({"error":["E1","Invalid"]})"), &read_api_error_envelope));
  for (const char* text : {R"({"error":{"code":"E1"}})", R"({"error":{"code":1,"message":"m"}})",
                           R"({"error":{"code":"a","message":"m","code":"b"}})",
                           R"({"error":null})", R"(<html>)", ""}) {
    EXPECT_FALSE(read_record(text, &read_api_error_envelope)) << text;
  }
}

TEST(DeviceAuthStartReader, NeedsAllFourWithUnsignedIntegers) {
  const auto ok = read_record(
      std::string(
          R"({"userCode":"AB-12","verificationUrl":"http://v","expiresIn":600,"interval":5,"extra":true})"),
      &read_device_auth_start);
  ASSERT_TRUE(ok);
  // The writer drops the extra member and keeps the four fields in described order.
  EXPECT_EQ(device_auth_start_to_json(*ok).dump(),
            R"({"userCode":"AB-12","verificationUrl":"http://v","expiresIn":600,"interval":5})");
  // An interval that is missing, a string, negative or fractional refuses the record.
  for (const char* interval :
       {"", R"(,"interval":"5")", R"(,"interval":-1)", R"(,"interval":1.5)"}) {
    const std::string text =
        std::string(R"({"userCode":"AB","verificationUrl":"v","expiresIn":1)") + interval + "}";
    EXPECT_FALSE(read_record(text, &read_device_auth_start)) << text;
  }
}

// An absent nextCursor reads as none, and when present it must be a string. Items must be present,
// and every item must be a full image record.
TEST(ListResponseReader, CursorIsOptionalAndItemsStrict) {
  const std::string img = image_with(R"(,"extra":1)");
  const auto without = read_record(R"({"items":[)" + img + "]}", &read_list_response);
  ASSERT_TRUE(without);
  EXPECT_FALSE(without->nextCursor);
  const auto with = read_record(R"({"items":[],"nextCursor":"c2"})", &read_list_response);
  ASSERT_TRUE(with);
  EXPECT_EQ(with->nextCursor, "c2");
  EXPECT_EQ(list_response_to_json(*with).dump(), R"({"items":[],"nextCursor":"c2"})");
  for (const std::string& text :
       {std::string(R"({"items":null})"), std::string(R"({"nextCursor":null})"),
        std::string(R"({"items":[],"nextCursor":5})"),
        R"({"items":[)" + img + R"(,{"id":"x"}]})"}) {
    EXPECT_FALSE(read_record(text, &read_list_response)) << text;
  }
}

// A hundred thousand nested arrays must be refused by the tree parser rather than crashing it.
TEST(JsonTree, DeepNestingIsRefusedWithoutCrashing) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(base::json::parse_tree(deep));
}

}  // namespace
}  // namespace api
