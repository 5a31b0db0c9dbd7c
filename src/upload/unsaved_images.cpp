#include "upload/unsaved_images.hpp"

#include <deque>
#include <mutex>

#include "base/log.hpp"

namespace upload {

namespace {

struct Kept {
  std::mutex mutex;
  std::deque<UnsavedImage> images;
  std::size_t bytes = 0;
};

Kept& kept() {
  static Kept instance;
  return instance;
}

}  // namespace

std::size_t keep_unsaved(UnsavedImage image) {
  auto& k = kept();
  std::lock_guard lock(k.mutex);
  k.bytes += image.bytes.size();
  k.images.push_back(std::move(image));
  // The newest stays even alone past the limit: it is the one the user was just told about.
  while (k.images.size() > 1 && k.bytes > kMaxUnsavedBytes) {
    base::log_error("upload: bellekteki en eski görüntü bırakıldı (yer yok): " +
                    k.images.front().filename);
    k.bytes -= k.images.front().bytes.size();
    k.images.pop_front();
  }
  return k.images.size();
}

std::vector<UnsavedImage> take_unsaved() {
  auto& k = kept();
  std::lock_guard lock(k.mutex);
  std::vector<UnsavedImage> out(std::make_move_iterator(k.images.begin()),
                                std::make_move_iterator(k.images.end()));
  k.images.clear();
  k.bytes = 0;
  return out;
}

}  // namespace upload
