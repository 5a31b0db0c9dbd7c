#pragma once
// The program's own windows that must not end up in a capture.
#include "shell/app.hpp"

namespace capture {

// Takes the toast, and the main window when asked, off the screen before it is read; does
// nothing, at no cost, when neither is shown. The main window goes only when its own capture
// button asked: a hotkey or tray capture may well be meant to show it.
void hide_own_windows(shell::App& app, bool with_main);

}  // namespace capture
