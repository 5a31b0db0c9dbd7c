#pragma once
// The event-loop thread on Windows: the thread that bound itself, running its message loop.
// Work posted to it (shell/main_thread.hpp) runs there, also inside modal loops such as a
// tray menu's, since it arrives as a message to a window of that thread.
#include <expected>
#include <string>

namespace shell::win32_backend {

// Makes the calling thread the event-loop thread; work posted before runs once it pumps.
std::expected<void, std::string> bind_main_thread();
// Dispatches the calling thread's messages until quit_message_loop; returns its status.
int run_message_loop();
// Ends run_message_loop with the status. May be called from any thread.
void quit_message_loop(int status);

}  // namespace shell::win32_backend
