/*
 * Assembles and starts the program: configuration and embedded pages become the shell's context,
 * and plugins, state and handlers become its builder. run_builder creates the context on a
 * large-stack thread, then hands both to the shell, whose final status becomes the process's exit
 * code.
 */
#include "app/run.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "api/login_polls.hpp"
#include "app/commands.hpp"
#include "app/main_window.hpp"
#include "app/page_permissions.hpp"
#include "app/setup.hpp"
#include "base/app_error.hpp"
#include "base/fatal.hpp"
#include "base/thread.hpp"
#include "capture/overlays.hpp"
#include "config/app_config.hpp"
#include "config/assets.hpp"
#include "config/large_window_icon.hpp"
#include "shell/plugins.hpp"
#include "state/app_state.hpp"

namespace app {

namespace {
// 8 × 1024 × 1024 = 8388608 bytes, the stack of the thread create_context runs on.
constexpr std::size_t kStartupStack = 8 * 1024 * 1024;

// Chosen by suffix alone: "index.html" gives text/html, while "app.mjs" matches none of the three
// and falls to application/octet-stream.
std::string mime_for(std::string_view path) {
  if (path.ends_with(".html")) return "text/html";
  if (path.ends_with(".js")) return "text/javascript";
  if (path.ends_with(".css")) return "text/css";
  return "application/octet-stream";
}

shell::WindowOptions window_options(const config::WindowConfig& w) {
  shell::WindowOptions o;
  o.label = w.label;
  o.url = w.url;
  o.title = w.title;
  o.width = w.inner_size.width;
  o.height = w.inner_size.height;
  // Minimum size and position are copied only when the configuration has them; otherwise the
  // options keep their defaults.
  if (w.min_inner_size) {
    o.min_width = w.min_inner_size->width;
    o.min_height = w.min_inner_size->height;
  }
  if (w.position) {
    o.x = w.position->x;
    o.y = w.position->y;
  }
  o.center = w.center;
  o.resizable = w.resizable;
  o.maximizable = w.maximizable;
  o.minimizable = w.minimizable;
  o.closable = w.closable;
  o.visible = w.visible;
  o.decorations = w.decorations;
  o.always_on_top = w.always_on_top;
  o.skip_taskbar = w.skip_taskbar;
  o.focus = w.focus;
  o.transparent = w.transparent;
  o.fullscreen = w.fullscreen;
  o.drag_drop = w.drag_drop;
  return o;
}
}  // namespace

shell::Context create_context() {
  const config::AppConfig config = config::build_app_config();
  const config::EmbeddedAssets& assets = config::embedded_assets();
  shell::Context c;
  c.identifier = config.identity.identifier;
  c.product_name = config.identity.product_name;
  c.version = config.identity.version;
  // The first configured window is the main one; an empty list makes at throw, which run_builder
  // turns into exit code 101.
  c.main_window = window_options(config.windows.at(0));
  c.content_security_policy = config.content_security_policy;
  for (auto hash : assets.every_page_script_hashes) c.script_hashes.emplace_back(hash);
  c.init_script = std::string(assets.init_script);
  // The lambda keeps a reference to the assets embedded_assets returned and decodes an asset
  // afresh on each lookup; a path not found or not decodable answers nothing.
  c.lookup_asset = [&assets](std::string_view path) -> std::optional<shell::Asset> {
    const config::EmbeddedAsset* asset = config::find_asset(assets, path);
    if (!asset) return std::nullopt;
    auto bytes = config::decode_asset(*asset);
    if (!bytes) return std::nullopt;
    return shell::Asset{mime_for(path), std::move(*bytes)};
  };
  c.permissions = make_page_permissions();
  const auto& icon = config.default_window_icon;
  // The icon's pixels are copied into the context, and its width and height are narrowed to 32
  // bits.
  c.icon_rgba.assign(icon.rgba.begin(), icon.rgba.end());
  c.icon_width = static_cast<std::uint32_t>(icon.width);
  c.icon_height = static_cast<std::uint32_t>(icon.height);
  c.icon_pngs = {config::kLargeWindowIconPng};
  return c;
}

void run(int argc, char** argv) { run_builder(make_builder(), argc, argv); }

shell::Builder make_builder() {
  shell::Builder builder;
  // The single-instance plugin hands a second start to on_second_instance, and autostart launches
  // the program with --minimized.
  builder.add_plugin(shell::single_instance_plugin(on_second_instance))
      .add_plugin(shell::log_plugin("zevrik"))
      .add_plugin(shell::global_shortcut_plugin())
      .add_plugin(shell::clipboard_plugin())
      .add_plugin(shell::notification_plugin())
      .add_plugin(shell::updater_plugin())
      .add_plugin(shell::store_plugin())
      .add_plugin(shell::dialog_plugin())
      .add_plugin(shell::opener_plugin())
      .add_plugin(shell::process_plugin())
      .add_plugin(shell::fs_plugin())
      .add_plugin(shell::autostart_plugin({"--minimized"}));
  builder.register_state(std::make_shared<state::AppState>());
  builder.register_state(std::make_shared<api::LoginPolls>());
  // Page calls reach dispatch_command, and every window's events reach on_window_event.
  builder.setup(setup).on_window_event(on_window_event).invoke_handler(dispatch_command);
  // Overlay windows wait hidden with their pages loaded, so a capture only has to show them.
  builder.on_ready(capture::prepare_overlays);
  // And again for a new layout, off the event loop, so the next capture is as quick as ever.
  builder.on_monitors_changed([](shell::App& app) {
    shell::spawn_capture_task(app, [&app] { capture::prepare_overlays(app); });
  });
  return builder;
}

void run_builder(shell::Builder builder, int argc, char** argv) {
  // The result is nested: the outer one fails when the thread can't be made, and the inner one is
  // empty when create_context threw.
  auto context = base::run_on_thread<std::optional<shell::Context>>(
      "startup", kStartupStack, []() -> std::optional<shell::Context> {
        try {
          return create_context();
        } catch (const std::exception& e) {
          std::fprintf(stderr, "failed to create the application context: %s\n", e.what());
          return std::nullopt;
        }
      });
  if (!context) base::fatal("unable to create thread with 8MiB stack: " + context.error());
  if (!*context) {
    // _exit skips stream flushing, so buffered output is flushed first, here and before the final
    // exit.
    std::fflush(nullptr);
    _exit(101);
  }
  auto status = shell::build_and_run(std::move(builder), std::move(**context), argc, argv);
  if (!status) base::fatal("uygulama çalıştırılamadı: " + status.error());
  std::fflush(nullptr);
  // The shell's status, once it stops running, becomes the process's exit code.
  _exit(*status);
}

}  // namespace app
