/*
 * Tests upload_image against the local service. It builds one multipart part from the bytes, name
 * and media type and sends it to /upload with the device token. It then returns the image record
 * from the service's answer. The fixture's upload registers first and gives the client a base URL
 * ending in a slash, so every upload here also checks that the slash is dropped. Answers are
 * mapped to errors by status, content and shape, and request-building or transport failures become
 * network errors.
 */
#include <gtest/gtest.h>

#include "api/upload.hpp"
#include "service_fixture.hpp"
#include "support/record_samples.hpp"

namespace api {
namespace {

class UploadTest : public ServiceTest {
 protected:
  // A real PNG header, so the service can tell the size.
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N',  'G',  '\r', '\n', 0x1a, '\n', 0,    0,
                                         0,    13,  'I',  'H',  'D',  'R',  0,    0,    0x02, 0x80,
                                         0,    0,   0x01, 0xE0, 8,    2,    0,    0,    0};

  std::expected<ImageDto, base::AppError> upload(const std::string& filename,
                                                 const std::string& mime) {
    const std::string token = registered_token();
    // The trailing slash on the base must not leave a double slash before upload, or the
    // requests_to lookups would find nothing.
    return upload_image(new_api_client(url() + "/", fast), token, png, filename, mime);
  }
};

TEST_F(UploadTest, SendsOnePartAndReturnsTheStoredImage) {
  const auto image = upload("ekran-goruntusu.png", "image/png");
  ASSERT_TRUE(image) << image.error().message;

  const auto requests = service.requests_to("POST", "/upload");
  ASSERT_EQ(requests.size(), 1u);
  // The token sent is the one the service issued at registration.
  EXPECT_EQ(requests[0].header("X-Device-Token"), service.device_tokens().at(0));
  EXPECT_TRUE(requests[0].header("Content-Type")->starts_with("multipart/form-data; boundary="));
  // Content-Length must equal the body actually sent.
  EXPECT_EQ(requests[0].header("Content-Length"), std::to_string(requests[0].body.size()));
  EXPECT_NE(
      requests[0].body.find(
          "Content-Disposition: form-data; name=\"files[]\"; filename=\"ekran-goruntusu.png\"\r\n"
          "Content-Type: image/png\r\n\r\n"),
      std::string::npos);

  const auto stored = service.images();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].bytes, std::string(png.begin(), png.end()));
  EXPECT_EQ(image->id, stored[0].id);
  // The expected width and height are what the service read from the header bytes, and size is the
  // byte count.
  EXPECT_EQ(image->width, 640u);
  EXPECT_EQ(image->height, 480u);
  EXPECT_EQ(image->size, png.size());
  // The thumbnail is an inline base64 data URL.
  EXPECT_TRUE(image->thumb.starts_with("data:image/png;base64,"));

  // The direct link serves the stored bytes back.
  const base::HttpClient http({"test", std::chrono::milliseconds(1500)});
  base::HttpRequest get;
  get.url = image->direct;
  const auto fetched = http.send(get);
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->status, 200);
  EXPECT_EQ(fetched->body, stored[0].bytes);
}

TEST_F(UploadTest, MimeIsCheckedAndLoweredAndFileNameEscaped) {
  // A bad type fails while building, so nothing reaches the service.
  EXPECT_EQ(upload("x.png", "png").error(), base::AppError::other("builder error"));
  EXPECT_TRUE(service.requests_to("POST", "/upload").empty());

  const auto image = upload("say \"cheese\".png", "IMAGE/PNG");
  ASSERT_TRUE(image) << image.error().message;
  const auto body = service.requests_to("POST", "/upload").at(0).body;
  EXPECT_NE(body.find(R"(filename="say \"cheese\".png")"), std::string::npos);
  EXPECT_NE(body.find("Content-Type: image/png\r\n"), std::string::npos);
  EXPECT_EQ(service.images().at(0).filename, "say \"cheese\".png");
}

TEST_F(UploadTest, AnswersThatAreNotASuccess) {
  const std::string img =
      R"({"image":)" + support::sample_text<ImageDto>([](auto& d) { d.id = "a"; }) + "}";
  // Each case gives status, body, content type and the expected error. An empty results list is an
  // API error, and a first result that is an error wins over a later image. A non-success status
  // with an HTML body reports the status line. A success whose body does not decode, or whose
  // image is incomplete, is a decoding error.
  const std::vector<std::tuple<int, std::string, std::string, base::AppError>> cases = {
      {200, R"({"results":[]})", "text/plain", base::AppError::api("boş yanıt")},
      {200, R"({"results":[{"error":{"code":"E2","message":"Rejected"}},)" + img + "]}",
       "application/json", base::AppError::api("Rejected (E2)")},
      {413, "<html>too big</html>", "text/html", base::AppError::api("HTTP 413 Payload Too Large")},
      {200, "<html>ok</html>", "text/html",
       base::AppError::network("error decoding response body")},
      {200, R"({"results":[{"image":{"id":"a"}}]})", "application/json",
       base::AppError::network("error decoding response body")},
  };
  for (const auto& [status, body, type, error] : cases) {
    service.set_answer("POST", "/upload",
                       local_service::LocalService::plain_answer(status, body, type));
    EXPECT_EQ(upload("x.png", "image/png").error(), error) << body;
    service.clear_answers();
  }
  // When the first result is an image, a later error is ignored.
  answer("POST", "/upload", 200,
         R"({"results":[)" + img + R"(,{"error":{"code":"E","message":"M"}}]})");
  EXPECT_EQ(upload("x.png", "image/png").value().id, "a");
}

TEST_F(UploadTest, OfflineAndBadTokenAreNetworkErrors) {
  // Five megabytes with a long limit, so only a wait for 100-continue could stall it.
  const std::vector<std::uint8_t> bytes(5 * 1024 * 1024, 0x42);
  const std::string token = registered_token();
  // A loaded machine may take more than the short limit for 5 MB; the point is the 100-continue.
  const auto big = upload_image(new_api_client(url(), ApiOptions{std::chrono::seconds(60)}), token,
                                bytes, "big.png", "image/png");
  EXPECT_TRUE(big) << "a 5 MB body goes through without waiting for 100-continue";

  // A line break in the token is refused while building the request and reported as a network
  // error.
  EXPECT_EQ(
      upload_image(new_api_client(url(), fast), "bad\ntoken", png, "x.png", "image/png").error(),
      base::AppError::network("builder error"));
  // Once the service is offline, the send error names the full upload URL.
  service.go_offline();
  const auto offline = upload_image(new_api_client(url(), fast), token, png, "x.png", "image/png");
  EXPECT_EQ(offline.error(),
            base::AppError::network("error sending request for url (" + url() + "/upload)"));
}

}  // namespace
}  // namespace api
