/*
 * Views a captured monitor as a FrozenPicture whose pixel span points into the monitor's own
 * buffer, with owner holding the monitor so that the span stays valid; a null monitor yields a
 * default-constructed picture.
 */
#include <utility>

#include "shell/page_windows.hpp"

namespace shell {

FrozenPicture frozen_picture_of(std::shared_ptr<const ScreenMonitor> monitor) {
  FrozenPicture picture;
  if (!monitor) return picture;
  picture.width = monitor->width;
  picture.height = monitor->height;
  picture.bgrx = std::span<const std::uint8_t>(monitor->xrgb.data(), monitor->xrgb.size());
  picture.server_copy = monitor->server_copy;
  // This step comes last because the move leaves monitor null, and it could no longer be read
  // after it.
  picture.owner = std::move(monitor);
  return picture;
}

}  // namespace shell
