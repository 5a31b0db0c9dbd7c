#pragma once
// The event-loop thread: every call of the backends into the windowing system and the web view
// happens there.
#include <functional>

namespace shell {

bool on_main_thread();

// Queues fn for the event loop and returns at once.
void post_to_main(std::function<void()> fn);

// Runs fn on the event loop and waits for it; runs it at once when already there.
void run_on_main(const std::function<void()>& fn);

}  // namespace shell
