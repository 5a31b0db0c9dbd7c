#pragma once
// The desktop portal's Screenshot call (org.freedesktop.portal.Screenshot), and cutting its one
// picture of the whole desktop into the monitors.
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "base/image_codec.hpp"
#include "shell/screen_capture.hpp"

namespace shell::linux_backend {

// Asks the portal for a non-interactive screenshot, waits for its answer (a portal may ask the
// user first) and fills the monitors from the picture (see crop_into_monitors). Reads the
// picture from the file the portal names and removes that file. A refusal or a portal that is
// not there is an error text. Blocks; call it off the event loop. A portal that has not
// answered after a few seconds is asking the user (or hangs): slow is called then, once, so
// the user hears what is awaited.
std::expected<void, std::string> portal_screenshot(std::vector<ScreenMonitor>& monitors,
                                                   const std::function<void()>& slow = {});

// Fills each monitor's pixels from a picture of the whole layout. The monitors' logical
// rectangles (position and size divided by the scale) place them; the picture's width over the
// layout's logical width gives its pixels per logical pixel, so each monitor gets the pixels the
// picture holds for it (its size and scale follow them).
std::expected<void, std::string> crop_into_monitors(const base::DecodedImage& picture,
                                                    std::vector<ScreenMonitor>& monitors);

}  // namespace shell::linux_backend
