#pragma once
// The toast window in the bottom-right corner of the primary monitor, and the payload it shows.
#include <cstdint>
#include <utility>

#include <nlohmann/json.hpp>

#include "shell/app.hpp"

namespace zevrik {

inline constexpr const char* kToastLabel = "toast";

// Hidden, frameless, transparent, always on top, never taking the focus: the page shows it.
shell::WindowOptions toast_window_options();

// Where the toast goes on a primary monitor of width x height physical pixels at a scale:
// 16 logical pixels from the right edge and 64 from the bottom, in physical pixels.
std::pair<std::int32_t, std::int32_t> toast_position(double width, double height, double scale);

// Creates the window once, places it, keeps the payload for toast_payload and emits "toast".
// Nothing is reported: a window that cannot be built is logged and the payload dropped.
void show_toast(shell::App& app, nlohmann::json payload);

// The page's fetch of the payload it may have missed; null before the first toast.
void toast_payload_command(shell::App& app, shell::CommandCall& call);

}  // namespace zevrik
