// The Windows form of the regular-file reads: links and other non-files are told by their
// status before the read. There is no claim across processes here: one instance per profile
// is the only guard.
#include <utility>

#include "base/file_read.hpp"
#include "base/regular_file.hpp"

namespace base {

namespace {

using Kind = RegularFileError::Kind;

// Any status error maps to Refused with the system's message, except a missing path, which is
// Missing whether or not ec is set; the fixed "os error 2" text is used only when ec is clear.
std::expected<std::vector<std::uint8_t>, RegularFileError> read_checked(
    const std::filesystem::path& path, std::size_t max_bytes) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  if (ec || status.type() == std::filesystem::file_type::not_found) {
    return std::unexpected(RegularFileError{
        status.type() == std::filesystem::file_type::not_found ? Kind::Missing : Kind::Refused,
        ec ? ec.message() : "No such file or directory (os error 2)"});
  }
  // symlink_status does not follow the link, so a link is refused here even when its target is a
  // regular file.
  if (std::filesystem::is_symlink(status)) {
    return std::unexpected(RegularFileError{Kind::Refused, "symbolic link"});
  }
  if (!std::filesystem::is_regular_file(status)) {
    return std::unexpected(RegularFileError{Kind::Refused, "not a regular file"});
  }
  auto text = read_file(path, max_bytes);
  if (!text) {
    // Every read_file failure becomes Refused, its message given in the same "(os error N)" form
    // as the missing-file text.
    return std::unexpected(RegularFileError{
        Kind::Refused,
        text.error().message() + " (os error " + std::to_string(text.error().value()) + ")"});
  }
  // Each char of the read text becomes one byte.
  return std::vector<std::uint8_t>(text->begin(), text->end());
}

}  // namespace

std::expected<std::vector<std::uint8_t>, RegularFileError> read_regular_file(
    const std::filesystem::path& path, std::size_t max_bytes) {
  return read_checked(path, max_bytes);
}

// The moved-from object is left with handle_ at -1, so at most one object owns a given handle.
ClaimedFile::ClaimedFile(ClaimedFile&& other) noexcept
    : bytes(std::move(other.bytes)), handle_(std::exchange(other.handle_, -1)) {}

ClaimedFile& ClaimedFile::operator=(ClaimedFile&& other) noexcept {
  bytes = std::move(other.bytes);
  handle_ = std::exchange(other.handle_, -1);
  return *this;
}

// Nothing to release: no form of claim here stores a handle, so handle_ stays -1.
ClaimedFile::~ClaimedFile() = default;

// Here a claim is the same checked read and nothing more, so it never fails with Held or Gone and
// any number of claims of one file can succeed at once.
std::expected<ClaimedFile, RegularFileError> claim_regular_file(const std::filesystem::path& path,
                                                                std::size_t max_bytes) {
  auto bytes = read_checked(path, max_bytes);
  if (!bytes) return std::unexpected(bytes.error());
  ClaimedFile claimed;
  claimed.bytes = std::move(*bytes);
  return claimed;
}

}  // namespace base
