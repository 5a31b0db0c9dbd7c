#pragma once
// For the tests that need the X display: the main loop keeps turning while a helper program
// (xclip, dunstctl) talks to us, since our own process serves the clipboard.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace testing_support {

extern bool g_have_display;

#define REQUIRE_DISPLAY() \
  if (!::testing_support::g_have_display) GTEST_SKIP() << "no X display"

inline void pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

struct CommandOutput {
  int status = -1;
  std::string out;
};

// Runs a shell command to its end while the main loop turns; its standard output, binary-safe.
inline CommandOutput run_pumping(const std::string& command) {
  auto job = std::async(std::launch::async, [command] {
    CommandOutput r;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    r.status = ::pclose(p);
    return r;
  });
  pump_until([&] { return job.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
             std::chrono::seconds(20));
  return job.get();
}

}  // namespace testing_support
