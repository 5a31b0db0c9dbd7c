/*
 * Sends one image to the service. The size is checked first. The MIME text is normalized and
 * wrapped, with the bytes, into a single-part multipart form under a random boundary. The answer
 * is read as a list of results, and only the first result decides between the image record and an
 * error.
 */
#include "api/upload.hpp"

#include <cstdio>
#include <random>

#include "api/media_type.hpp"

namespace api {
namespace {

std::string random_boundary() {
  // The generator is seeded once per thread. Four 64-bit draws as zero-padded hex, joined by three
  // dashes, make a 67-character boundary, which fits the 80-byte buffer with its terminator.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  char text[80];
  std::snprintf(text, sizeof text, "%016llx-%016llx-%016llx-%016llx",
                static_cast<unsigned long long>(rng()), static_cast<unsigned long long>(rng()),
                static_cast<unsigned long long>(rng()), static_cast<unsigned long long>(rng()));
  return text;
}

}  // namespace

std::string image_too_large_text() { return "görüntü çok büyük (en çok 64 MiB)"; }

std::string escape_form_filename(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == '\\' || c == '"' || c == '\r' || c == '\n') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::expected<MultipartBody, base::AppError> build_upload_form(
    const std::vector<std::uint8_t>& bytes, std::string_view filename, std::string_view mime) {
  auto media_type = normalize_media_type(mime);
  if (!media_type) return std::unexpected(base::AppError::other("builder error"));
  const std::string boundary = random_boundary();
  std::string head =
      "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"files[]\"; filename=\"" +
      escape_form_filename(filename) + "\"\r\n" + "Content-Type: " + *media_type + "\r\n\r\n";
  const std::string tail = "\r\n--" + boundary + "--\r\n";
  MultipartBody form;
  form.content_type = "multipart/form-data; boundary=" + boundary;
  // The full size is reserved once, so the three appends below do not reallocate the body.
  form.body.reserve(head.size() + bytes.size() + tail.size());
  form.body += head;
  form.body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  form.body += tail;
  return form;
}

std::expected<ImageDto, base::AppError> upload_image(const ApiClient& client,
                                                     std::string_view token,
                                                     std::vector<std::uint8_t> bytes,
                                                     std::string_view filename,
                                                     std::string_view mime) {
  // The limit is tested before the form exists, so an oversize image never costs a second copy in
  // memory.
  if (bytes.size() > kMaxUploadBytes)
    return std::unexpected(base::AppError::other(image_too_large_text()));
  auto form = build_upload_form(bytes, filename, mime);
  if (!form) return std::unexpected(form.error());
  bytes = {};  // the form holds the only copy from here on

  base::HttpRequest request =
      add_device_token_header(api_request(client, "POST", "/upload"), token);
  request.headers.push_back({"Content-Type", form->content_type});
  request.body = std::move(form->body);

  auto sent = send_request(client, request);
  if (!sent) return std::unexpected(sent.error());
  auto checked = check_response(std::move(*sent));
  if (!checked) return std::unexpected(checked.error());
  auto answer = read_typed_body(*checked, &read_upload_response);
  if (!answer) return std::unexpected(answer.error());
  // An empty results array passes the reader but carries no image, so it becomes an API error
  // here.
  if (answer->results.empty()) return std::unexpected(base::AppError::api("boş yanıt"));
  auto& first = answer->results.front();
  // Results past the first are ignored. A first entry that is not an image can only hold the
  // service's error, which is reported as its message with the code in parentheses.
  if (auto* image = std::get_if<ImageDto>(&first)) return std::move(*image);
  const auto& error = std::get<ApiErrorBody>(first);
  return std::unexpected(base::AppError::api(error.message + " (" + error.code + ")"));
}

}  // namespace api
