#pragma once
// Screenshots that could be neither uploaded nor written to the queue (a full or read-only
// disk while offline): kept in memory, so the user can try again from the toast, until they
// reach the service or the queue.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace upload {

struct UnsavedImage {
  std::vector<std::uint8_t> bytes;
  std::string filename;
  std::string mime;
};

// What all kept images may take together; past it the oldest are let go (and logged).
inline constexpr std::size_t kMaxUnsavedBytes = std::size_t{512} << 20;

// Keeps the image after those kept before; gives back how many are kept now.
std::size_t keep_unsaved(UnsavedImage image);

// Every kept image, oldest first; none are kept afterwards.
std::vector<UnsavedImage> take_unsaved();

}  // namespace upload
