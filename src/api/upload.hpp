#pragma once
// The upload request: one image as a multipart form, answered by the stored image's record.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "api/api_client.hpp"
#include "api/records.hpp"
#include "base/app_error.hpp"

namespace api {

// The largest image the program sends: a 5K screen of noise as PNG stays below it. A larger
// one is refused before anything is sent, and a queued one is not read into memory.
inline constexpr std::size_t kMaxUploadBytes = std::size_t{64} << 20;
// The OTHER error's text for such an image.
std::string image_too_large_text();

// The file name as a quoted-string value: backslash, quotation mark, CR and LF get a backslash.
std::string escape_form_filename(std::string_view name);

struct MultipartBody {
  std::string content_type;  // "multipart/form-data; boundary=..."
  std::string body;
};

// A form with the one part files[]; fails with OTHER "builder error" on a bad MIME text.
std::expected<MultipartBody, base::AppError> build_upload_form(
    const std::vector<std::uint8_t>& bytes, std::string_view filename, std::string_view mime);

std::expected<ImageDto, base::AppError> upload_image(const ApiClient& client,
                                                     std::string_view token,
                                                     std::vector<std::uint8_t> bytes,
                                                     std::string_view filename,
                                                     std::string_view mime);

}  // namespace api
