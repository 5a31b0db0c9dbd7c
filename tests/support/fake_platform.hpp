/*
 * Stands in for the shell's window and event services so tests can drive a real shell::App without
 * a desktop. FakeWindows implements both interfaces at once and writes every request as a short
 * text into calls, under one mutex that it shares with open, shown, created and pictures. Tests
 * set primary, fail_create or fail_backdrop before the app acts, then check calls, open and shown.
 * FakeApp hands one FakeWindows to the app as both its windows and its events.
 */
#pragma once
// Test doubles of the shell's windows and events that record every request in order.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace testing_support {

class FakeWindows : public shell::Windows, public shell::Events {
 public:
  std::vector<std::string> calls;  // "create:overlay-0", "show:main", "emit:navigate=\"recent\""
  std::set<std::string> open;
  std::set<std::string> shown;  // by show requests, until hidden or closed
  std::optional<shell::MonitorInfo> primary;
  bool fail_create = false;
  std::vector<shell::WindowOptions> created;
  // Runs after a window is made, while its maker still waits, as other threads do meanwhile.
  std::function<void()> on_create;

  // A refused create is still recorded, but the window is neither opened nor kept in created.
  std::expected<void, std::string> create_window(const shell::WindowOptions& o) override {
    {
      std::lock_guard lock(mutex_);
      calls.push_back("create:" + o.label);
      if (fail_create) return std::unexpected(std::string("window creation refused"));
      open.insert(o.label);
      created.push_back(o);
    }
    // on_create runs after the lock is released, so the callback can call back into this fake
    // without blocking on the non-recursive mutex.
    if (on_create) on_create();
    return {};
  }
  bool find_window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    return open.contains(std::string(label));
  }
  std::vector<std::string> list_windows() override {
    std::lock_guard lock(mutex_);
    return {open.begin(), open.end()};
  }
  std::expected<void, std::string> control_window(std::string_view label,
                                                  shell::WindowAction action) override {
    // These names are indexed by the action's underlying value, so they must follow the order in
    // which WindowAction declares its enumerators.
    static const char* names[] = {"show", "hide", "unminimize", "focus", "close"};
    std::lock_guard lock(mutex_);
    calls.push_back(std::string(names[static_cast<int>(action)]) + ":" + std::string(label));
    // The call is recorded before the label is checked, so a request for an unknown window still
    // shows up in calls.
    if (!open.contains(std::string(label))) return std::unexpected(std::string("no window"));
    if (action == shell::WindowAction::Close) open.erase(std::string(label));
    if (action == shell::WindowAction::Show) shown.insert(std::string(label));
    // Hiding and closing both take the window off the screen and drop the picture it showed.
    if (action == shell::WindowAction::Hide || action == shell::WindowAction::Close) {
      shown.erase(std::string(label));
      pictures.erase(std::string(label));
    }
    return {};
  }
  std::expected<void, std::string> set_window_position(std::string_view label, std::int32_t x,
                                                       std::int32_t y) override {
    std::lock_guard lock(mutex_);
    calls.push_back("position:" + std::string(label) + "=" + std::to_string(x) + "," +
                    std::to_string(y));
    return {};
  }
  std::optional<shell::MonitorInfo> query_primary_monitor() override { return primary; }
  // Only labels that are currently shown count. For labels {a, b} with only a shown, it returns
  // {a} and records one hide-from-screen call.
  std::vector<std::string> hide_from_screen(std::span<const std::string_view> labels) override {
    std::lock_guard lock(mutex_);
    std::vector<std::string> hidden;
    for (auto label : labels) {
      if (shown.erase(std::string(label))) hidden.emplace_back(label);
    }
    for (const auto& label : hidden) calls.push_back("hide-from-screen:" + label);
    return hidden;
  }

  // The picture each backdrop window shows now; hiding the window takes it away.
  std::map<std::string, std::shared_ptr<const shell::FrozenPicture>> pictures;
  bool fail_backdrop = false;

  // Stops at the first backdrop whose window is not open. For three backdrops where the second has
  // no window, both labels are recorded, shown is 1 and error is set.
  shell::BackdropsShown show_backdrops(std::vector<shell::Backdrop> backdrops) override {
    std::lock_guard lock(mutex_);
    shell::BackdropsShown result;
    for (auto& b : backdrops) {
      calls.push_back("backdrop:" + b.label);
      if (fail_backdrop || !open.contains(b.label)) {
        result.error = "no backdrop window";
        break;
      }
      pictures[b.label] = std::move(b.picture);
      ++result.shown;
    }
    return result;
  }

  // The calls so far, safe to read while other threads still make calls.
  std::vector<std::string> calls_so_far() {
    std::lock_guard lock(mutex_);
    return calls;
  }
  std::expected<void, std::string> emit_app_event(std::string_view event,
                                                  std::string payload) override {
    std::lock_guard lock(mutex_);
    calls.push_back("emit:" + std::string(event) + "=" + payload);
    return {};
  }

 private:
  std::mutex mutex_;
};

// An application handle over the fakes, with a real runtime.
struct FakeApp {
  // Declared before app, because make_platform takes its address while app is being built.
  FakeWindows windows;
  std::shared_ptr<shell::StateRegistry> states = std::make_shared<shell::StateRegistry>();
  shell::App app{make_platform(), states, std::make_shared<shell::Runtime>(4)};

 private:
  shell::Platform make_platform() {
    shell::Platform p;
    p.windows = &windows;
    p.events = &windows;
    return p;
  }
};

}  // namespace testing_support
