// Builds the application on GApplication and runs GTK's event loop in it. Its uniqueness on the
// session bus gives the single-instance rule: a second start forwards its command line to the
// running instance and ends with status 0; a lock file in the data folder holds the profile
// against starts that bus cannot see (another session's, or one without a bus).
#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fatal.hpp"
#include "shell/builder.hpp"
#include "shell/linux/gtk/glib_log.hpp"
#include "shell/linux/gtk/gtk_host.hpp"
#include "shell/linux/gtk/heap_policy.hpp"
#include "shell/linux/gtk/single_instance.hpp"
#include "shell/linux/gtk/user_locale.hpp"
#include "shell/linux/inotify_folder_watch.hpp"
#include "shell/linux/plugins/clipboard_plugin.hpp"
#include "shell/linux/plugins/core_plugins.hpp"
#include "shell/linux/plugins/secret_credentials.hpp"
#include "shell/linux/tray/gtk_tray.hpp"
#include "shell/linux/tray/linux_tray.hpp"
#include "shell/linux/wayland/wayland_screen_capture.hpp"
#include "shell/linux/wayland/wayland_session.hpp"
#include "shell/linux/x11/x11_screen_capture.hpp"
#include "shell/notifier.hpp"

namespace shell::linux_backend {

namespace {
constexpr const char* kMovedToHolderBus = "ZEVRIK_MOVED_TO_HOLDER_BUS";
// The tray gets this long to show its icon before the windows are built all the same (no host).
constexpr guint kWindowsAfterTrayMs = 1000;

struct Running {
  Builder* builder = nullptr;
  Context* context = nullptr;
  linux_backend::LinuxTray* tray = nullptr;
  std::unique_ptr<linux_backend::Host> host;
  std::unique_ptr<App> app;
  bool started = false;
};

void monitors_changed(GdkScreen*, gpointer data) {
  auto& r = *static_cast<Running*>(data);
  if (const auto& hook = r.builder->monitors_changed_hook()) hook(*r.app);
}

gboolean build_windows(gpointer data) {
  auto& r = *static_cast<Running*>(data);
  if (auto made = r.host->create_window(r.context->main_window); !made) {
    base::fatal("failed to create the main window: " + made.error());
  }
  if (const auto& hook = r.builder->ready_hook()) hook(*r.app);
  if (GdkScreen* screen = gdk_screen_get_default()) {
    g_signal_connect(screen, "monitors-changed", G_CALLBACK(monitors_changed), &r);
  }
  return G_SOURCE_REMOVE;
}

// The tray and the hotkey first; the main window's page, the first web view and with it the
// web process (the web engine's GL and a new process), once a host shows the tray icon: built
// before that, they held the loop while the icon waited for its host's answers.
void start(Running& r) {
  r.started = true;
  if (const auto& hook = r.builder->setup_hook()) {
    if (auto ok = hook(*r.app); !ok) base::fatal("setup failed: " + ok.error());
  }
  r.tray->when_shown([&r] { g_idle_add_full(G_PRIORITY_DEFAULT, build_windows, &r, nullptr); },
                     kWindowsAfterTrayMs);
}

int on_command_line(GApplication* gapp, GApplicationCommandLine* cmdline, gpointer data) {
  auto& r = *static_cast<Running*>(data);
  if (!g_application_command_line_get_is_remote(cmdline)) {
    if (!r.started) {
      g_application_hold(gapp);  // lives in the tray with no window shown
      start(r);
    }
    return 0;
  }
  int argc = 0;
  char** argv = g_application_command_line_get_arguments(cmdline, &argc);
  std::vector<std::string> args(argv, argv + argc);
  g_strfreev(argv);
  const char* cwd = g_application_command_line_get_cwd(cmdline);
  linux_backend::notify_second_instance(*r.app, std::move(args), cwd ? cwd : "");
  return 0;
}
}  // namespace

// A second start that its own bus does not see as such: one in another session, or without a
// bus, on the same profile. When the running instance has a bus of its own, the start goes on
// there (the process starts afresh on that bus and hands over as any second start does);
// otherwise it ends with a message. Answers whether this process runs on.
bool hold_profile(GApplication* gapp, char** argv) {
  const bool on_bus = g_application_get_dbus_connection(gapp) != nullptr;
  std::string bus;
  if (on_bus) {
    g_autofree gchar* address =
        g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (address) bus = address;
  }
  // Set only for the start that moved to the holder's bus: it must not move again.
  const bool moved = g_getenv(kMovedToHolderBus) != nullptr;
  g_unsetenv(kMovedToHolderBus);
  auto lock = hold_profile_lock(bus);
  if (!lock) {
    std::fprintf(stderr, "single-instance: profil kilidi kullanılamıyor: %s\n",
                 lock.error().c_str());
    return true;
  }
  if (lock->held) return true;
  if (!moved && !lock->holder_bus.empty() && lock->holder_bus != bus) {
    g_setenv("DBUS_SESSION_BUS_ADDRESS", lock->holder_bus.c_str(), TRUE);
    g_setenv(kMovedToHolderBus, "1", TRUE);
    ::execv("/proc/self/exe", argv);
    std::fprintf(stderr, "single-instance: yeniden başlatılamadı: %s\n", std::strerror(errno));
  }
  std::fprintf(stderr,
               "single-instance: program bu profille zaten çalışıyor (süreç %s) ve ona "
               "ulaşılamıyor; bu başlatma sona eriyor\n",
               lock->holder_pid.empty() ? "?" : lock->holder_pid.c_str());
  return false;
}

}  // namespace shell::linux_backend

std::expected<int, std::string> shell::build_and_run(Builder builder, Context context, int argc,
                                                     char** argv) {
  linux_backend::keep_heaps_small();
  linux_backend::use_the_users_language();
  linux_backend::route_glib_messages_to_log();
  if (!gtk_init_check(&argc, &argv)) return std::unexpected(std::string("cannot open the display"));
  // GApplication, not GtkApplication: without a session manager GtkApplication's start-up
  // makes a blocking call to the desktop portal (a screen-saver inhibitor we never use), which
  // starts the portal and every back end before the tray can show. Nothing of ours needs
  // GtkApplication: windows are kept by the host, the program by its hold.
  GApplication* gapp =
      g_application_new(context.identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  GError* error = nullptr;
  if (!g_application_register(gapp, nullptr, &error)) {
    std::string text = error ? error->message : "registration failed";
    g_clear_error(&error);
    return std::unexpected(text);
  }
  if (g_application_get_is_remote(gapp)) {
    // Hands the command line to the running instance; nothing of ours is initialised here.
    const int status = g_application_run(gapp, argc, argv);
    g_object_unref(gapp);
    return status;
  }

  if (!linux_backend::hold_profile(gapp, argv)) {
    g_object_unref(gapp);
    return 0;
  }

  linux_backend::Running r;
  r.builder = &builder;
  r.context = &context;
  r.host = std::make_unique<linux_backend::Host>(builder, context);
  Platform platform;
  platform.windows = r.host.get();
  platform.events = r.host.get();
  auto tray = std::make_unique<linux_backend::LinuxTray>(context.identifier, context.icon_pngs);
  std::unique_ptr<ScreenCapture> screen;
  linux_backend::WaylandScreenCapture* wayland_screen = nullptr;
  if (linux_backend::on_wayland()) {
    auto wayland = std::make_unique<linux_backend::WaylandScreenCapture>();
    wayland_screen = wayland.get();
    screen = std::move(wayland);
  } else {
    screen = std::make_unique<linux_backend::X11ScreenCapture>();
  }
  platform.tray = tray.get();
  r.tray = tray.get();
  platform.screen = screen.get();
  auto credentials = std::make_unique<linux_backend::SecretCredentials>();
  platform.credentials = credentials.get();
  auto folders = std::make_unique<linux_backend::InotifyFolderWatch>();
  platform.folders = folders.get();
  // Threads wait out more than the offline queue's minute between passes: a pass then finds
  // its thread waiting, instead of starting one and ending it again every minute.
  constexpr std::chrono::seconds kThreadLinger{90};
  r.app = std::make_unique<App>(platform, builder.states(),
                                std::make_shared<Runtime>(0, kThreadLinger));
  if (wayland_screen) {
    wayland_screen->notify = [app = r.app.get()](const std::string& title,
                                                 const std::string& body) {
      if (Notifier* notifier = app->platform().notifier)
        (void)notifier->show_notification(title, body);
    };
  }
  r.app->exit_app = [](int status) {
    // _exit skips GTK's own hand-over, so the copied link would leave with us.
    linux_backend::store_clipboard();
    // Workers may sit in a network call for a minute; the process does not wait for them.
    std::fflush(nullptr);
    _exit(status);
  };
  r.app->icon_rgba = context.icon_rgba;
  r.app->icon_width = context.icon_width;
  r.app->icon_height = context.icon_height;
  r.host->set_app(r.app.get());
  for (auto& plugin : linux_backend::core_plugins()) builder.add_plugin(std::move(plugin));
  for (auto& plugin : builder.plugins()) {
    if (plugin.init) plugin.init(*r.app);
  }
  g_signal_connect(gapp, "command-line", G_CALLBACK(linux_backend::on_command_line), &r);
  const int status = g_application_run(gapp, argc, argv);
  std::fflush(nullptr);
  _exit(status);
}
