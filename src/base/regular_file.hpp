#pragma once
// Reads of the files our own folders hold (queue images and records): never through a symbolic
// link, never a FIFO, device or socket, and for an image about to be uploaded, claimed with a
// lock that every process working the same folder respects.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace base {

struct RegularFileError {
  enum class Kind {
    Missing,  // no such file (any more)
    Held,     // another open of it holds the claim
    Gone,     // removed by its holder while this one waited for it
    Refused,  // a link, not a regular file, too large, or unreadable
  };
  Kind kind;
  std::string text;  // the system's reason, or "symbolic link" / "not a regular file"
};

// The whole file, at most max_bytes.
std::expected<std::vector<std::uint8_t>, RegularFileError> read_regular_file(
    const std::filesystem::path& path, std::size_t max_bytes);

// A file read whole and held: while this lives, claim_regular_file of the same file fails with
// Held, in this process or another. A file removed by its holder is Gone, never read twice.
class ClaimedFile {
 public:
  ClaimedFile() = default;
  ClaimedFile(ClaimedFile&& other) noexcept;
  ClaimedFile& operator=(ClaimedFile&& other) noexcept;
  ~ClaimedFile();

  std::vector<std::uint8_t> bytes;

 private:
  friend std::expected<ClaimedFile, RegularFileError> claim_regular_file(
      const std::filesystem::path&, std::size_t);
  int handle_ = -1;
};

std::expected<ClaimedFile, RegularFileError> claim_regular_file(const std::filesystem::path& path,
                                                                std::size_t max_bytes);

}  // namespace base
