// The shell's plugins on Linux. Each registers its platform service and its page operations.
#include <gtk/gtk.h>

#include <mutex>

#include "base/log_file.hpp"
#include "shell/keyboard_settings.hpp"
#include "shell/linux/gtk/glib_log.hpp"
#include "shell/linux/gtk/gtk_host.hpp"
#include "shell/linux/gtk/keyboard_settings_launcher.hpp"
#include "shell/linux/gtk/single_instance.hpp"
#include "shell/main_thread.hpp"
#include "shell/paths.hpp"
#include "shell/plugins.hpp"

namespace shell::linux_backend {

namespace {
// Guards g_second_instance, which a plugin's init writes and notify_second_instance reads,
// possibly from different threads.
std::mutex g_second_mutex;
SecondInstanceCallback g_second_instance;

// A plugin with only its name; each factory below fills in init or operations as it needs.
Plugin named(std::string name) { return Plugin{std::move(name), {}, {}}; }
}  // namespace

void notify_second_instance(App& app, std::vector<std::string> args, std::string cwd) {
  // The callback is copied under the lock and called after the lock is released, so it may run
  // long or re-register without holding the mutex. Until single_instance_plugin's init has run, it
  // is empty and the call does nothing.
  SecondInstanceCallback callback;
  {
    std::lock_guard lock(g_second_mutex);
    callback = g_second_instance;
  }
  if (callback) callback(app, std::move(args), std::move(cwd));
}

}  // namespace shell::linux_backend

shell::Plugin shell::single_instance_plugin(SecondInstanceCallback callback) {
  Plugin p = linux_backend::named("single-instance");
  // The callback becomes visible only when init runs; a second instance reported before then is
  // dropped.
  p.init = [callback = std::move(callback)](App&) {
    std::lock_guard lock(linux_backend::g_second_mutex);
    linux_backend::g_second_instance = callback;
  };
  return p;
}

shell::Plugin shell::log_plugin(std::string file_stem) {
  Plugin p = linux_backend::named("log");
  p.init = [file_stem = std::move(file_stem)](App&) {
    // The file is named after the stem, e.g. stem "shell" gives log_dir()/shell.log;
    // log_file_ready is told only after the file is open.
    base::open_log_file(log_dir() / (file_stem + ".log"));
    linux_backend::log_file_ready();
  };
  return p;
}

shell::Plugin shell::opener_plugin() {
  Plugin p = linux_backend::named("opener");
  p.operations.emplace("open_url", [](App&, CommandCall& call) {
    auto url = call.read_string("url");
    if (!url) return call.reply(Reply::fail_text(url.error()));
    auto& permissions = linux_backend::Host::get().context().permissions;
    // Without a permissions object no URL is checked, and any URL goes on to be opened.
    if (permissions) {
      if (auto ok = permissions->check_url(*url); !ok)
        return call.reply(Reply::fail_text(ok.error()));
    }
    // Linux has no settings page behind this Windows address; the desktop's own program
    // stands in for it.
    if (*url == kKeyboardSettingsUrl) {
      auto opened = linux_backend::open_keyboard_settings();
      return call.reply(opened ? Reply::null() : Reply::fail_text(opened.error()));
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url->c_str(), nullptr, &error)) {
      // GLib's own message is preferred; the generic text covers a failure that set no error.
      std::string text = error ? error->message : "cannot open " + *url;
      g_clear_error(&error);
      return call.reply(Reply::fail_text(text));
    }
    call.reply(Reply::null());
  });
  // Lets a page leave out a button whose address nothing here can open.
  p.operations.emplace("has_handler", [](App&, CommandCall& call) {
    auto url = call.read_string("url");
    if (!url) return call.reply(Reply::fail_text(url.error()));
    if (*url == kKeyboardSettingsUrl) {
      return call.reply(Reply::ok(nlohmann::json(linux_backend::keyboard_settings_available())));
    }
    gchar* scheme = g_uri_parse_scheme(url->c_str());
    // A string with no scheme yields no handler, so the answer is false rather than an error.
    GAppInfo* handler = scheme ? g_app_info_get_default_for_uri_scheme(scheme) : nullptr;
    g_free(scheme);
    call.reply(Reply::ok(nlohmann::json(handler != nullptr)));
    // The handler is released only after it has been tested for the reply.
    if (handler) g_object_unref(handler);
  });
  return p;
}

// On Linux this plugin registers neither init nor operations.
shell::Plugin shell::store_plugin() { return linux_backend::named("store"); }
