#include "app/tray.hpp"

#include "app/main_window.hpp"
#include "app/notify_when_ready.hpp"
#include "base/app_error.hpp"
#include "base/fatal.hpp"
#include "base/file_create.hpp"
#include "base/log.hpp"
#include "base/whole_file.hpp"
#include "capture/monitor_capture.hpp"
#include "capture/overlays.hpp"
#include "config/app_config.hpp"
#include "shell/notifier.hpp"
#include "shell/paths.hpp"

namespace app {

namespace {

// Without a tray (GNOME has no StatusNotifierItem host of its own), the first such start says
// how to reach the program; the mark in the data folder keeps later starts quiet.
void tell_no_tray_once(shell::App& app) {
  const auto mark = shell::app_data_dir() / "no-tray-notice";
  std::error_code error;
  if (std::filesystem::exists(mark, error) || error) {
    base::log_info("tray: no host shows the icon (the user was told at an earlier start)");
    return;
  }
  static constexpr std::uint8_t kShown[] = {'1', '\n'};
  if (auto written = base::write_whole_file(mark, kShown); !written) {
    base::log_warn("tepsi uyarısı işaretlenemedi: " + written.error().message);
  }
  const std::string command =
      "gapplication action " + config::build_app_config().identity.identifier + " capture";
  base::log_info("tray: no host shows the icon; telling the user how to reach the program");
  notify_when_ready(app, "zevrik",
                    "Bu masaüstünde sistem tepsisi yok: ana pencereyi açmak için programı yeniden "
                    "başlatın. Kısayol için masaüstünüzün klavye ayarlarında bir tuşa şu komutu "
                    "bağlayın: " +
                        command);
}

}  // namespace

std::expected<void, std::string> build_tray(shell::App& app) {
  shell::TrayOptions o;
  o.id = "main";
  o.tooltip = "zevrik";
  o.menu = {{"capture", "Ekran görüntüsü al"},
            {"", ""},
            {"recent", "Son yüklemelerim"},
            {"account", "Giriş yap / Hesabım"},
            {"settings", "Ayarlar"},
            {"", ""},
            {"diag", "Teşhis: ekranı masaüstüne kaydet"},
            {"quit", "Çıkış"}};
  if (app.icon_rgba.empty()) base::fatal("icon");
  o.icon_rgba = app.icon_rgba;
  o.icon_width = app.icon_width;
  o.icon_height = app.icon_height;
  o.menu_on_left_click = false;
  o.on_menu = [&app](const std::string& id) { on_tray_menu(app, id); };
  o.on_event = [&app](const shell::TrayIconEvent& e) { on_tray_click(app, e); };
  if (!app.platform().tray) return std::unexpected(std::string("no tray on this platform"));
  if (auto built = app.platform().tray->build_tray(std::move(o)); !built) return built;
  app.platform().tray->when_hostless([&app] { tell_no_tray_once(app); });
  return {};
}

void on_tray_menu(shell::App& app, const std::string& id) {
  if (id == "capture") {
    (void)capture::start_capture(app);
  } else if (id == "recent" || id == "account" || id == "settings") {
    show_main(app, id);
  } else if (id == "diag") {
    diagnostic_capture(app);
  } else if (id == "quit") {
    app.exit_app(0);
  }
}

void on_tray_click(shell::App& app, const shell::TrayIconEvent& e) {
  if (e.kind != shell::TrayIconEvent::Kind::Click || e.button != shell::MouseButton::Left ||
      e.state != shell::ButtonState::Up) {
    return;
  }
  if (auto done = capture::start_capture(app); !done) {
    base::log_error("capture: " + base::app_error_message(done.error()));
  }
}

namespace {
void notify(shell::App& app, const std::string& title, const std::string& body) {
  if (auto* notifier = app.platform().notifier) (void)notifier->show_notification(title, body);
}

std::expected<std::string, base::AppError> save_diagnostics(shell::App& app) {
  auto monitors = capture::capture_monitors(*app.platform().screen);
  if (!monitors) return std::unexpected(monitors.error());
  auto desktop = shell::desktop_dir();
  if (!desktop) return std::unexpected(base::AppError::other("Masaüstü klasörü bulunamadı"));
  std::string names;
  for (const auto& m : *monitors) {
    const std::string name = "zevrik-teshis-" + std::to_string(m.index) + ".png";
    // The last run's file is replaced by a new one; a link or a FIFO of that name is refused,
    // never written through or opened. The folder is not created: a failure names the
    // system's reason for this file.
    if (auto written = base::replace_file_in(*desktop, name, m.png); !written) {
      return std::unexpected(base::AppError::storage(written.error()));
    }
    base::log_info("diag: " + capture::monitor_summary(m) + " → " + name);
    if (!names.empty()) names += ", ";
    names += name;
  }
  return names;
}
}  // namespace

void diagnostic_capture(shell::App& app) {
  // Capturing, encoding and writing every monitor take their time, and a Desktop on a slow or
  // stuck disk may take any: the tray and the pages go on meanwhile.
  shell::spawn_async_task(app, [&app] {
    auto saved = save_diagnostics(app);
    if (saved) {
      notify(app, "Teşhis kaydedildi", "Masaüstü: " + *saved);
    } else {
      notify(app, "Teşhis başarısız", base::app_error_message(saved.error()));
    }
  });
}

}  // namespace app
