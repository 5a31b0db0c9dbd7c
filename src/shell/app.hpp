#pragma once
// The application handle: what every part of the program reaches the platform through.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/command.hpp"
#include "shell/page_windows.hpp"
#include "shell/runtime.hpp"
#include "shell/state.hpp"

namespace shell {

class Clipboard;
class Notifier;
class Credentials;
class ScreenCapture;
class GlobalShortcuts;
class Tray;
class FolderWatch;

// The platform's services. The backend fills them in; tests put doubles in their place.
struct Platform {
  Windows* windows = nullptr;
  Events* events = nullptr;
  Clipboard* clipboard = nullptr;
  Notifier* notifier = nullptr;
  Credentials* credentials = nullptr;
  ScreenCapture* screen = nullptr;
  GlobalShortcuts* shortcuts = nullptr;
  Tray* tray = nullptr;
  FolderWatch* folders = nullptr;
};

// CancelRequested: the user pressed Escape in an overlay window, whatever its page is doing.
// PageFailed: the window's page threw an uncaught error or its web process went away; the
// backend reloads the page by itself.
enum class WindowEventKind {
  CloseRequested,
  Destroyed,
  Focused,
  Unfocused,
  CancelRequested,
  PageFailed
};

struct WindowEvent {
  WindowEventKind kind;
  // Set by the handler to keep a window open on its close request.
  bool prevent_close = false;
};

class App {
 public:
  App(Platform platform, std::shared_ptr<StateRegistry> states, std::shared_ptr<Runtime> runtime)
      : platform_(platform), states_(std::move(states)), runtime_(std::move(runtime)) {}

  Platform& platform() { return platform_; }
  Windows& windows() { return *platform_.windows; }
  Events& events() { return *platform_.events; }
  Runtime& runtime() { return *runtime_; }
  // The default window icon (RGBA), from the built-in configuration; empty when there is none.
  std::vector<std::uint8_t> icon_rgba;
  std::uint32_t icon_width = 0, icon_height = 0;

  template <class T>
  T& lookup_state() {
    return states_->lookup_state<T>();
  }
  template <class T>
  void register_state(std::shared_ptr<T> value) {
    states_->register_state<T>(std::move(value));
  }
  template <class T>
  std::shared_ptr<T> find_state() {
    return states_->find_state<T>();
  }

  // Ends the application with the status once the event loop regains control.
  std::function<void(int)> exit_app = [](int) {};

 private:
  Platform platform_;
  std::shared_ptr<StateRegistry> states_;
  std::shared_ptr<Runtime> runtime_;
};

// Starts a detached task on the runtime.
inline void spawn_async_task(App& app, std::function<void()> task) {
  app.runtime().spawn(std::move(task));
}

// Starts a page call that only waits on the service, on threads that uploads never need.
inline void spawn_service_task(App& app, std::function<void()> task) {
  app.runtime().spawn_service(std::move(task));
}

// Starts a task of the capture road, on threads that service calls never hold.
inline void spawn_capture_task(App& app, std::function<void()> task) {
  app.runtime().spawn_capture(std::move(task));
}

}  // namespace shell
