#pragma once
// The toast window in the bottom-right corner of the primary monitor, and the payload it shows.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>

#include "shell/app.hpp"
#include "state/window_labels.hpp"

namespace upload {

// Hidden, frameless, transparent, always on top, never taking the focus: the page shows it.
shell::WindowOptions toast_window_options();

// Where the toast goes on a primary monitor at (x, y) of width x height physical pixels at a
// scale: 16 logical pixels from its right edge and 64 from its bottom, in physical pixels of the
// desktop. On X11 the primary monitor need not start at the desktop's origin.
std::pair<std::int32_t, std::int32_t> toast_position(double x, double y, double width,
                                                     double height, double scale);

// Creates the window once, places it, keeps the payload for toast_payload and emits "toast".
// Nothing is reported: a window that cannot be built is logged and the payload dropped.
void show_toast(shell::App& app, nlohmann::json payload);

// What the toast of the image `id`, when it is the one kept, says of the clipboard: the copy
// made or not. The payload goes out again; the page takes it for the toast it shows.
void mark_toast_copy(shell::App& app, const std::string& id, bool made);

// The page's fetch of the payload it may have missed; null before the first toast.
void toast_payload_command(shell::App& app, shell::CommandCall& call);

}  // namespace upload
