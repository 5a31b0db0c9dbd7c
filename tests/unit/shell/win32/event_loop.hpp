#pragma once
// The tests' event-loop thread: bound once for the whole test program and pumping messages,
// as the program's main thread does, while the tests call from their own thread.
namespace win32_test {

// Starts it on first use.
void ensure_event_loop();

}  // namespace win32_test
