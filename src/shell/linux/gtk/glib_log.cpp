#include "shell/linux/gtk/glib_log.hpp"

#include <glib.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.hpp"

namespace shell::linux_backend {

namespace {

// GDK freezes a toplevel's updates when it unmaps and thaws them at its next MapNotify. An
// XEmbed tray host (trayer) maps the tray icon's plug window itself, so the first MapNotify
// comes with no freeze before it and GDK asserts; nothing is wrong with the icon.
bool tray_plug_mapped(std::string_view domain, std::string_view message) {
  return domain == "Gdk" && message.starts_with(
                                "gdk_window_thaw_toplevel_updates: assertion "
                                "'window->update_and_descendants_freeze_count > 0' failed");
}

base::Level level_of(GLogLevelFlags flags, std::string_view domain, std::string_view message) {
  if (tray_plug_mapped(domain, message)) return base::Level::Debug;
  if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) return base::Level::Error;
  if (flags & G_LOG_LEVEL_WARNING) return base::Level::Warn;
  if (flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) return base::Level::Info;
  return base::Level::Debug;
}

std::string_view field_text(const GLogField& field) {
  const auto* text = static_cast<const char*>(field.value);
  if (text == nullptr) return {};
  return field.length < 0 ? std::string_view(text) : std::string_view(text, field.length);
}

struct Held {
  base::Level level;
  std::string target;
  std::string message;
};

// Messages from before the log file opened; a bounded few, the rest only on standard error.
constexpr std::size_t kMaxHeld = 200;
std::mutex g_mutex;
bool g_ready = false;
std::vector<Held> g_held;

GLogWriterOutput write_to_log(GLogLevelFlags flags, const GLogField* fields, gsize count,
                              gpointer data) {
  std::string_view domain;
  std::string_view message;
  for (gsize i = 0; i < count; ++i) {
    const std::string_view key = fields[i].key;
    if (key == "GLIB_DOMAIN") domain = field_text(fields[i]);
    if (key == "MESSAGE") message = field_text(fields[i]);
  }
  // GLib's own filter (G_MESSAGES_DEBUG) still holds back the libraries' debug chatter, which
  // would otherwise fill the size-limited log file.
  const std::string domain_text(domain);
  if (g_log_writer_default_would_drop(flags, domain.empty() ? nullptr : domain_text.c_str())) {
    return G_LOG_WRITER_HANDLED;
  }
  const std::string_view target = domain.empty() ? std::string_view("glib") : domain;
  {
    std::lock_guard lock(g_mutex);
    if (!g_ready) {
      if (g_held.size() < kMaxHeld) {
        g_held.push_back(
            {level_of(flags, domain, message), std::string(target), std::string(message)});
      }
      return g_log_writer_default(flags, fields, count, data);
    }
  }
  base::write_log_record(level_of(flags, domain, message), target, message);
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

void route_glib_messages_to_log() {
  // GLib takes one writer per process and aborts on a second.
  static std::once_flag once;
  std::call_once(once, [] { g_log_set_writer_func(write_to_log, nullptr, nullptr); });
}

void log_file_ready() {
  std::vector<Held> held;
  {
    std::lock_guard lock(g_mutex);
    g_ready = true;
    held.swap(g_held);
  }
  for (const auto& h : held) base::write_log_record(h.level, h.target, h.message);
}

}  // namespace shell::linux_backend
