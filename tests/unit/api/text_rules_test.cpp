// The small text rules of the service client: bases, encodings, media types, reason phrases.
#include <gtest/gtest.h>

#include "api/api_client.hpp"
#include "api/device_token.hpp"
#include "api/media_type.hpp"
#include "api/upload.hpp"
#include "api/url_encoding.hpp"
#include "app_error_printer.hpp"
#include "base/app_version.hpp"

namespace api {
namespace {

// Only trailing slashes are removed, repeatedly. Surrounding spaces are kept, and a bare slash
// becomes empty.
TEST(ApiBase, RemovesOnlyTrailingSlashes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://h/api/v1", "http://h/api/v1"},
      {"http://h/api/v1/", "http://h/api/v1"},
      {"http://h/api/v1//", "http://h/api/v1"},
      {"/", ""},
      {"", ""},
      {" http://h/ ", " http://h/ "}};
  for (const auto& [in, out] : cases) EXPECT_EQ(api_base(in), out) << in;
}

// Known codes get their reason phrase after the number. Codes without one get the unknown-status
// text, even codes such as 306 and 509 that sit among known ones.
TEST(StatusDisplay, UsesTheClientsReasonPhrases) {
  const std::vector<std::pair<long, std::string>> cases = {
      {404, "404 Not Found"},
      {500, "500 Internal Server Error"},
      {413, "413 Payload Too Large"},
      {418, "418 I'm a teapot"},
      {422, "422 Unprocessable Entity"},
      {510, "510 Not Extended"},
      {203, "203 Non-Authoritative Information"},
      {103, "103 Early Hints"},
      {599, "599 <unknown status code>"},
      {306, "306 <unknown status code>"},
      {509, "509 <unknown status code>"},
      {499, "499 <unknown status code>"}};
  for (const auto& [code, text] : cases) EXPECT_EQ(status_display(code), text);
}

// Type and subtype are lowered, but parameters keep their case. A missing part, a space or line
// break in the type, a parameter without a value, or an unclosed quoted string is refused.
TEST(MediaType, FollowsTokenSyntaxAndLowersTypeAndSubtype) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"image/png", "image/png"},
      {"IMAGE/PNG", "image/png"},
      {"Image/Jpeg; Q=\"A b\"", "image/jpeg; Q=\"A b\""},
      {"image/png;charset=utf-8", "image/png;charset=utf-8"},
      {"", std::nullopt},
      {"imagepng", std::nullopt},
      {"image/", std::nullopt},
      {"/png", std::nullopt},
      {"image /png", std::nullopt},
      {"image/png\r\nX-Evil: 1", std::nullopt},
      {"image/png; x", std::nullopt},
      {"image/png; x=\"open", std::nullopt},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_media_type(in), out) << in;
}

// In the form encoding, spaces become plus signs and tilde is percent-encoded while asterisk is
// not. Path segments encode spaces as %20 and keep hyphen, dot, underscore and tilde. Non-ASCII
// text is encoded byte by byte from its UTF-8.
TEST(UrlEncoding, FormQueryAndPathSegment) {
  EXPECT_EQ(form_urlencode({{"limit", "50"}}), "limit=50");
  EXPECT_EQ(form_urlencode({{"limit", "50"}, {"cursor", "a b&c=d/é~*"}}),
            "limit=50&cursor=a+b%26c%3Dd%2F%C3%A9%7E*");
  EXPECT_EQ(form_urlencode({{"limit", "50"}, {"cursor", ""}}), "limit=50&cursor=");
  EXPECT_EQ(encode_path_segment("a/b?c#d e-._~"), "a%2Fb%3Fc%23d%20e-._~");
  EXPECT_EQ(encode_path_segment("ş"), "%C5%9F");
}

// The file name escapes quote, backslash, carriage return and newline with a backslash, and the
// type is lowered. The bytes, NUL and CRLF included, go in unchanged between boundaries of at
// least 32 characters.
TEST(UploadForm, OnePartWithEscapedFileNameAndLowerCaseType) {
  const std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x00, '\r', '\n'};
  auto form = build_upload_form(bytes, "a\"b\\c\r\nd.png", "IMAGE/PNG");
  ASSERT_TRUE(form);
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_TRUE(form->content_type.starts_with(prefix));
  const std::string boundary = form->content_type.substr(prefix.size());
  EXPECT_GE(boundary.size(), 32u);
  const std::string expected = "--" + boundary + "\r\n" +
                               "Content-Disposition: form-data; name=\"files[]\"; "
                               "filename=\"a\\\"b\\\\c\\\r\\\nd.png\"\r\n" +
                               "Content-Type: image/png\r\n\r\n" +
                               std::string(bytes.begin(), bytes.end()) + "\r\n--" + boundary +
                               "--\r\n";
  EXPECT_EQ(form->body, expected);
  auto other = build_upload_form(bytes, "x.png", "image/png");
  ASSERT_TRUE(other);
  EXPECT_NE(other->content_type, form->content_type) << "the boundary is chosen anew per request";

  // A type without a slash, or an empty type, is refused while building and reported as a builder
  // error.
  EXPECT_EQ(build_upload_form(bytes, "x", "png").error(), base::AppError::other("builder error"));
  EXPECT_EQ(build_upload_form(bytes, "x", "").error(), base::AppError::other("builder error"));
}

// Keys come out alphabetically with no spaces, and the platform text comes from the test build's
// definition.
TEST(RegistrationBody, CompactWithSortedKeys) {
  EXPECT_EQ(registration_body(), R"({"appVersion":")" + std::string(base::kAppVersion) +
                                     R"(","platform":")" ZEVRIK_TEST_PLATFORM R"("})");
}

// Tab, space, printable ASCII, bytes from 0x80 up and the empty value are allowed. Line breaks,
// DEL and NUL are not.
TEST(HeaderBytes, TabAndPrintableAndHighBytesOnly) {
  EXPECT_TRUE(base::is_valid_header_value("abc\t \x80\xFF"));
  EXPECT_TRUE(base::is_valid_header_value(""));
  for (const std::string& bad :
       {std::string("a\nb"), std::string("a\rb"), std::string("\x7F"), std::string(1, '\0')}) {
    EXPECT_FALSE(base::is_valid_header_value(bad));
  }
}

TEST(Utf8Lossy, ReplacesEachBadSequenceOnce) {
  // The replacement text the function puts in place of each bad sequence.
  const std::string r = "\xEF\xBF\xBD";
  // A lone bad byte and a truncated sequence each give one replacement, even when valid text
  // follows. The three-byte case yields one replacement per byte, and the four-byte sequence
  // passes unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain ğ", "plain ğ"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xE2\x82", r},
      {"\xE2\x82"
       "A",
       r + "A"},
      {"\xED\xA0\x80", r + r + r},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(base::utf8_lossy(in), out);
}

}  // namespace
}  // namespace api
