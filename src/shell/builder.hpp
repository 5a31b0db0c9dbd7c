#pragma once
// Composes an application: plugins in order, managed state, the three handlers, then the
// context (configuration, page permissions, assets) with which the backend builds and runs it.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.hpp"

namespace shell {

// A page call of a plugin operation, already checked against the page permissions.
using OperationHandler = std::function<void(App&, CommandCall&)>;

struct Plugin {
  std::string name;  // the group in "plugin:<group>|<operation>"
  std::function<void(App&)> init;
  std::map<std::string, OperationHandler, std::less<>> operations;
};

// What pages may call of the shell and its plugins.
class PagePermissions {
 public:
  virtual ~PagePermissions() = default;
  virtual std::expected<void, std::string> check_operation(std::string_view window_label,
                                                           std::string_view operation,
                                                           bool local_page) const = 0;
  // Gives back the path to operate on (normalised), or the refusal.
  virtual std::expected<std::string, std::string> check_path(const std::string& path) const = 0;
  virtual std::expected<void, std::string> check_url(const std::string& url) const = 0;
  // A file the user picked in a save dialog joins the allowed paths.
  virtual void allow_path(const std::string& path) = 0;
};

struct Asset {
  std::string mime;
  std::vector<std::uint8_t> bytes;  // decoded
};

struct Context {
  std::string identifier;
  std::string product_name;
  std::string version;
  WindowOptions main_window;
  std::string content_security_policy;
  std::vector<std::string> script_hashes;  // added to every page's policy
  std::string init_script;                 // placed in every page before its own scripts
  std::function<std::optional<Asset>(std::string_view path)> lookup_asset;
  std::shared_ptr<PagePermissions> permissions;
  std::vector<std::uint8_t> icon_rgba;  // the default window icon
  std::uint32_t icon_width = 0, icon_height = 0;
  // Larger pictures of the same icon as PNG files, for trays that draw it bigger.
  std::vector<std::span<const std::uint8_t>> icon_pngs;
};

class Builder {
 public:
  using SetupHook = std::function<std::expected<void, std::string>(App&)>;
  using WindowEventHandler = std::function<void(App&, const std::string& label, WindowEvent&)>;
  // Returns false for a name it does not handle; the shell then answers the call itself.
  using CommandHandler = std::function<bool(App&, CommandCall&)>;

  Builder& add_plugin(Plugin plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
  }
  template <class T>
  Builder& register_state(std::shared_ptr<T> value) {
    states_->register_state<T>(std::move(value));
    return *this;
  }
  Builder& setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
  }
  // Runs on the event loop once setup has returned and the main window has been built.
  Builder& on_ready(std::function<void(App&)> hook) {
    ready_ = std::move(hook);
    return *this;
  }
  // Runs on the event loop each time the monitors change (one added, gone, moved or resized),
  // from the moment the ready hook has run.
  Builder& on_monitors_changed(std::function<void(App&)> hook) {
    monitors_changed_ = std::move(hook);
    return *this;
  }
  Builder& on_window_event(WindowEventHandler handler) {
    window_event_ = std::move(handler);
    return *this;
  }
  Builder& invoke_handler(CommandHandler handler) {
    command_ = std::move(handler);
    return *this;
  }

  std::vector<Plugin>& plugins() { return plugins_; }
  std::shared_ptr<StateRegistry> states() const { return states_; }
  const SetupHook& setup_hook() const { return setup_; }
  const std::function<void(App&)>& ready_hook() const { return ready_; }
  const std::function<void(App&)>& monitors_changed_hook() const { return monitors_changed_; }
  const WindowEventHandler& window_event_handler() const { return window_event_; }
  const CommandHandler& command_handler() const { return command_; }

 private:
  std::vector<Plugin> plugins_;
  std::shared_ptr<StateRegistry> states_ = std::make_shared<StateRegistry>();
  SetupHook setup_;
  std::function<void(App&)> ready_;
  std::function<void(App&)> monitors_changed_;
  WindowEventHandler window_event_;
  CommandHandler command_;
};

// Builds the application and runs the event loop; returns the exit status. Implemented by the
// backend. Errors while building come back as the shell's text.
std::expected<int, std::string> build_and_run(Builder builder, Context context, int argc,
                                              char** argv);

}  // namespace shell
