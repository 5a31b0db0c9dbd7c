#pragma once
// The program's own windows that must not end up in a capture.
#include "shell/app.hpp"

namespace zevrik {

// Takes the toast and the main window off the screen before it is read; does nothing, at no
// cost, when neither is shown.
void hide_own_windows(shell::App& app);

}  // namespace zevrik
