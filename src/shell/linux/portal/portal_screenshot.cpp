#include "shell/linux/portal/portal_screenshot.hpp"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "base/app_error.hpp"
#include "base/log.hpp"
#include "base/whole_file.hpp"
#include "shell/rgba_order.hpp"

namespace shell::linux_backend {

namespace {
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
// A portal may ask the user first; nobody answers a dialog for longer than this.
constexpr guint kAnswerSeconds = 120;
// A portal that answers without asking does so well within this.
constexpr guint kSlowSeconds = 3;
constexpr const char* kRefused = "screenshot portal: the screenshot was refused";

struct Answer {
  std::string path;  // the request object the portal said it made
  bool done = false;
  guint32 code = 2;
  std::string uri;
};

void on_response(GDBusConnection*, const char*, const char* path, const char*, const char*,
                 GVariant* parameters, gpointer data) {
  auto& answer = *static_cast<Answer*>(data);
  if (answer.done || path != answer.path) return;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &answer.code, &results);
  const char* uri = nullptr;
  if (g_variant_lookup(results, "uri", "&s", &uri) && uri) answer.uri = uri;
  g_variant_unref(results);
  answer.done = true;
}

gboolean give_up(gpointer data) {
  *static_cast<bool*>(data) = true;
  return G_SOURCE_REMOVE;
}

gboolean tell_slow(gpointer data) {
  const auto& slow = *static_cast<const std::function<void()>*>(data);
  if (slow) slow();
  return G_SOURCE_REMOVE;
}

// The request object the portal makes for our token: the sender's unique name without its
// colon, dots turned into underscores.
std::string request_path(GDBusConnection* bus, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  std::replace(sender.begin(), sender.end(), '.', '_');
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

std::expected<std::string, std::string> ask_portal(const std::function<void()>& slow) {
  GError* error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string text = error ? error->message : "no session bus";
    g_clear_error(&error);
    return std::unexpected("screenshot portal: " + text);
  }
  static std::atomic<unsigned> counter{0};
  const std::string token = "zevrik" + std::to_string(counter++);
  Answer answer;
  answer.path = request_path(bus, token);
  // Signals come to the context that was current when we subscribed: ours, on this thread.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  const guint subscription = g_dbus_connection_signal_subscribe(
      bus, kPortal, "org.freedesktop.portal.Request", "Response", nullptr, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_response, &answer, nullptr);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
  // The notice's clock runs from the call: a portal may ask before it returns the handle.
  GSource* slow_timer = g_timeout_source_new_seconds(kSlowSeconds);
  g_source_set_callback(slow_timer, tell_slow, const_cast<std::function<void()>*>(&slow), nullptr);
  g_source_attach(slow_timer, context);
  GVariant* reply = nullptr;
  struct Call {
    GVariant** reply;
    GError** error;
    bool done = false;
  } call{&reply, &error};
  g_dbus_connection_call(
      bus, kPortal, kPortalPath, "org.freedesktop.portal.Screenshot", "Screenshot",
      g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
      static_cast<gint>(kAnswerSeconds * 1000), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& c = *static_cast<Call*>(data);
        *c.reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, c.error);
        c.done = true;
      },
      &call);
  while (!call.done) g_main_context_iteration(context, TRUE);
  std::expected<std::string, std::string> result;
  if (!reply) {
    result = std::unexpected(std::string("screenshot portal: ") +
                             (error ? error->message : "no answer"));
    g_clear_error(&error);
  } else {
    // Portals older than the handle_token rule name another object.
    const char* handle = nullptr;
    g_variant_get(reply, "(&o)", &handle);
    if (!answer.done && handle) answer.path = handle;
    g_variant_unref(reply);
    bool late = false;
    GSource* timer = g_timeout_source_new_seconds(kAnswerSeconds);
    g_source_set_callback(timer, give_up, &late, nullptr);
    g_source_attach(timer, context);
    while (!answer.done && !late) g_main_context_iteration(context, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    if (!answer.done) {
      result = std::unexpected(std::string("screenshot portal: no answer"));
    } else if (answer.code == 1) {
      result = std::unexpected(std::string(kRefused));
    } else if (answer.code != 0 || answer.uri.empty()) {
      result = std::unexpected(std::string("screenshot portal: the screenshot failed"));
    } else {
      result = answer.uri;
    }
  }
  g_source_destroy(slow_timer);
  g_source_unref(slow_timer);
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return result;
}
}  // namespace

// A picture of every output together; room for several 8K monitors as PNG.
constexpr std::size_t kMaxPortalPictureBytes = std::size_t{512} << 20;

// The folder KDE's portal saves its picture in: the user's Pictures folder.
std::filesystem::path pictures_folder() {
  const char* named = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
  return named ? std::filesystem::path(named)
               : std::filesystem::path(g_get_home_dir()) / "Pictures";
}

namespace {
// Where each monitor's pixels start on the picture.
struct Origin {
  std::uint32_t x = 0, y = 0;
};

// Places the monitors on a picture of the whole layout (see crop_into_monitors) and makes room
// for their pixels; nothing is changed when the picture does not fit them.
std::expected<std::vector<Origin>, std::string> place_monitors(
    std::uint32_t width, std::uint32_t height, std::vector<ScreenMonitor>& monitors) {
  if (monitors.empty()) return std::unexpected(std::string("no monitors"));
  struct Rect {
    double x, y, w, h;
  };
  std::vector<Rect> logical;
  double left = std::numeric_limits<double>::max(), top = left;
  double right = std::numeric_limits<double>::lowest(), bottom = right;
  for (const auto& m : monitors) {
    const double s = m.scale_factor > 0 ? m.scale_factor : 1.0;
    Rect r{m.x / s, m.y / s, m.width / s, m.height / s};
    left = std::min(left, r.x);
    top = std::min(top, r.y);
    right = std::max(right, r.x + r.w);
    bottom = std::max(bottom, r.y + r.h);
    logical.push_back(r);
  }
  const double f = width / (right - left);
  // The picture must show the layout, not some other shape: a row of rounding either way.
  if (!(f > 0) || std::abs((bottom - top) * f - height) > 1.0 + f) {
    return std::unexpected("the screenshot (" + std::to_string(width) + "x" +
                           std::to_string(height) + ") does not show the monitors' layout");
  }
  struct Placed {
    Origin origin;
    std::uint32_t w, h;
  };
  std::vector<Placed> placed;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const auto& r = logical[i];
    const auto x0 = static_cast<std::uint32_t>(std::lround((r.x - left) * f));
    const auto y0 = static_cast<std::uint32_t>(std::lround((r.y - top) * f));
    const auto x1 = std::min<std::uint32_t>(width, std::lround((r.x + r.w - left) * f));
    const auto y1 = std::min<std::uint32_t>(height, std::lround((r.y + r.h - top) * f));
    if (x1 <= x0 || y1 <= y0) {
      return std::unexpected("monitor " + monitors[i].name + " is off the picture");
    }
    placed.push_back({{x0, y0}, x1 - x0, y1 - y0});
  }
  std::vector<Origin> origins;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    auto& m = monitors[i];
    m.width = placed[i].w;
    m.height = placed[i].h;
    m.scale_factor = static_cast<float>(f);
    m.x = static_cast<std::int32_t>(std::lround(logical[i].x * f));
    m.y = static_cast<std::int32_t>(std::lround(logical[i].y * f));
    m.xrgb.resize(std::size_t{m.width} * m.height * 4);
    origins.push_back(placed[i].origin);
  }
  return origins;
}

// Row y of the picture into every monitor it crosses; rgba rows are turned into cairo's order.
void take_row(std::uint32_t y, const std::uint8_t* row, bool rgba,
              const std::vector<Origin>& origins, std::vector<ScreenMonitor>& monitors) {
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    auto& m = monitors[i];
    const auto& o = origins[i];
    if (y < o.y || y >= o.y + m.height) continue;
    const std::uint8_t* src = row + std::size_t{o.x} * 4;
    std::uint8_t* dst = m.xrgb.data() + std::size_t{y - o.y} * m.width * 4;
    if (rgba) {
      rgba_to_bgrx(src, dst, m.width);
    } else {
      std::memcpy(dst, src, std::size_t{m.width} * 4);
    }
  }
}
}  // namespace

std::expected<void, std::string> portal_screenshot(std::vector<ScreenMonitor>& monitors,
                                                   const std::function<void()>& slow) {
  auto uri = ask_portal(slow);
  // KDE's portal answers as a refusal does when it has no Pictures folder to save in: with the
  // folder made, it is asked once more. Elsewhere a refusal is the user's.
  std::error_code error;
  const char* desktop = g_getenv("XDG_CURRENT_DESKTOP");
  if (!uri && uri.error() == kRefused && desktop && std::strstr(desktop, "KDE") &&
      !std::filesystem::exists(pictures_folder(), error) &&
      std::filesystem::create_directories(pictures_folder(), error)) {
    base::log_info("screenshot portal: made the Pictures folder the portal saves in, " +
                   pictures_folder().string());
    uri = ask_portal(slow);
  }
  if (!uri) return std::unexpected(uri.error());
  g_autofree char* path = g_filename_from_uri(uri->c_str(), nullptr, nullptr);
  if (!path) return std::unexpected("screenshot portal: not a file: " + *uri);
  auto bytes = base::read_whole_file(path, kMaxPortalPictureBytes);
  // The picture of the whole screen must not stay behind where others may read it.
  g_unlink(path);
  if (!bytes) return std::unexpected("screenshot portal: " + bytes.error().message);
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes->size() >= sizeof kPng && std::memcmp(bytes->data(), kPng, sizeof kPng) == 0) {
    // Decoded straight into the monitors, the press's one pass over the picture.
    std::vector<Origin> origins;
    auto placed_rows = base::decode_png_rows(
        *bytes,
        [&](std::uint32_t w, std::uint32_t h) -> std::optional<std::string> {
          auto placed = place_monitors(w, h, monitors);
          if (!placed) return placed.error();
          origins = std::move(*placed);
          return std::nullopt;
        },
        [&](std::uint32_t y, const std::uint8_t* row) {
          take_row(y, row, false, origins, monitors);
        });
    if (!placed_rows) return std::unexpected("screenshot portal: " + placed_rows.error());
    return {};
  }
  auto image = base::decode_image(*bytes);
  if (!image) return std::unexpected("screenshot portal: " + image.error());
  return crop_into_monitors(*image, monitors);
}

std::expected<void, std::string> crop_into_monitors(const base::DecodedImage& picture,
                                                    std::vector<ScreenMonitor>& monitors) {
  auto origins = place_monitors(picture.width, picture.height, monitors);
  if (!origins) return std::unexpected(origins.error());
  const std::size_t row = std::size_t{picture.width} * 4;
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    take_row(y, picture.rgba.data() + y * row, true, *origins, monitors);
  }
  return {};
}

}  // namespace shell::linux_backend
