/*
 * Holds one global shortcut through KDE's kglobalaccel service on the session bus. create
 * registers a single action and subscribes to the component object's globalShortcutPressed signal.
 * register_shortcut turns the text into a Qt key code and asks the service to assign it, and
 * on_signal forwards presses to the stored handler. An optional second GlobalShortcuts, also_,
 * mirrors each registration and unregistration. A non-empty text_ marks the one shortcut held.
 */
#include "shell/linux/wayland/kglobalaccel_shortcuts.hpp"

#include <gio/gio.h>

#include "base/log.hpp"
#include "base/shortcut_parse.hpp"
#include "shell/desktop_binding.hpp"
#include "shell/hotkey_table.hpp"

namespace shell::linux_backend {

namespace {
constexpr const char* kService = "org.kde.kglobalaccel";
constexpr const char* kPath = "/kglobalaccel";
constexpr const char* kInterface = "org.kde.KGlobalAccel";
constexpr const char* kAction = "capture";
constexpr const char* kActionName = "Ekran görüntüsü al";
// The keys given are the ones in use now, not defaults to load from the service's own file.
constexpr guint32 kSetPresent = 2;
constexpr guint32 kNoAutoloading = 4;
constexpr int kTimeoutMs = 5000;

// Takes over the error and frees it; a null error reads as no answer.
std::string error_text(GError* error) {
  std::string text = error ? error->message : "no answer";
  g_clear_error(&error);
  return text;
}

// Lets set_keys tell a service lacking setShortcutKeys apart from a real failure.
bool unknown_method(const GError* error) {
  return error && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
}
}  // namespace

bool KGlobalAccelShortcuts::available() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  // Only asks the bus whether the service name has an owner; any error counts as unavailable.
  GVariant* answer = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kService), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs,
      nullptr, nullptr);
  g_object_unref(bus);
  if (!answer) return false;
  gboolean owned = FALSE;
  g_variant_get(answer, "(b)", &owned);
  g_variant_unref(answer);
  return owned;
}

std::expected<std::unique_ptr<KGlobalAccelShortcuts>, std::string> KGlobalAccelShortcuts::create(
    std::string component, std::string friendly_name, std::unique_ptr<GlobalShortcuts> also) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) return std::unexpected(error_text(error));
  std::unique_ptr<KGlobalAccelShortcuts> made(
      new KGlobalAccelShortcuts(bus, std::move(component), std::move(friendly_name)));
  made->also_ = std::move(also);
  // doRegister announces the action before getComponent and any key assignment; an error returns
  // early and made's destructor runs.
  GVariant* registered = g_dbus_connection_call_sync(
      bus, kService, kPath, kInterface, "doRegister", g_variant_new("(@as)", made->action_id()),
      nullptr, G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &error);
  if (!registered) return std::unexpected("kglobalaccel: " + error_text(error));
  g_variant_unref(registered);
  // The service names the component's object; its signals say which action was pressed.
  GVariant* path = g_dbus_connection_call_sync(bus, kService, kPath, kInterface, "getComponent",
                                               g_variant_new("(s)", made->component_.c_str()),
                                               G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
                                               kTimeoutMs, nullptr, &error);
  if (!path) return std::unexpected("kglobalaccel: " + error_text(error));
  const char* object = nullptr;
  // &o borrows the string from path, so the subscription must be made before path is released.
  g_variant_get(path, "(&o)", &object);
  // Filters on sender, interface, member and the component's object path; the raw this pointer is
  // the user data, so the object must outlive the subscription.
  made->signal_ = g_dbus_connection_signal_subscribe(
      bus, kService, "org.kde.kglobalaccel.Component", "globalShortcutPressed", object, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, reinterpret_cast<GDBusSignalCallback>(on_signal), made.get(),
      nullptr);
  g_variant_unref(path);
  return made;
}

KGlobalAccelShortcuts::KGlobalAccelShortcuts(GDBusConnection* bus, std::string component,
                                             std::string friendly_name)
    : bus_(bus), component_(std::move(component)), friendly_(std::move(friendly_name)) {}

KGlobalAccelShortcuts::~KGlobalAccelShortcuts() {
  (void)unregister_all();
  if (signal_) g_dbus_connection_signal_unsubscribe(bus_, signal_);
  g_object_unref(bus_);
}

// Four strings: component id, action id, the component's friendly name and the action's friendly
// name. The floating result is consumed by @as in the call it is passed to.
GVariant* KGlobalAccelShortcuts::action_id() const {
  const char* id[] = {component_.c_str(), kAction, friendly_.c_str(), kActionName};
  return g_variant_new_strv(id, 4);
}

void KGlobalAccelShortcuts::on_signal(GDBusConnection*, const char*, const char*, const char*,
                                      const char*, GVariant* args, void* self) {
  auto& me = *static_cast<KGlobalAccelShortcuts*>(self);
  const char* component = nullptr;
  const char* action = nullptr;
  gint64 timestamp = 0;
  // A signal with other argument types is ignored instead of being read with the wrong format.
  if (!g_variant_check_format_string(args, "(&s&sx)", FALSE)) return;
  g_variant_get(args, "(&s&sx)", &component, &action, &timestamp);
  // Presses for another component or action, or with no handler set, are dropped.
  if (me.component_ != component || std::string_view(action) != kAction || !me.handler_) return;
  // The service's releases do not reach every client; the handler sees a whole press. The
  // handler may register anew: it is kept alive by its own reference.
  const auto handler = me.handler_;
  (*handler)(ShortcutState::Pressed);
  (*handler)(ShortcutState::Released);
}

std::expected<std::vector<int>, std::string> KGlobalAccelShortcuts::set_keys(
    const std::vector<int>& keys) {
  const guint32 flags = kSetPresent | kNoAutoloading;
  // The newer call takes whole key sequences, one key per sequence here. The service reads
  // exactly four keys from each (0 for none), and a shorter one brings KWin down.
  GVariantBuilder sequences;
  // For keys {K} this builds [([K,0,0,0])]; the empty list used to free the shortcut builds [].
  g_variant_builder_init(&sequences, G_VARIANT_TYPE("a(ai)"));
  for (int key : keys) {
    g_variant_builder_open(&sequences, G_VARIANT_TYPE("(ai)"));
    g_variant_builder_open(&sequences, G_VARIANT_TYPE("ai"));
    for (int k : {key, 0, 0, 0}) g_variant_builder_add(&sequences, "i", k);
    g_variant_builder_close(&sequences);
    g_variant_builder_close(&sequences);
  }
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_sync(
      bus_, kService, kPath, kInterface, "setShortcutKeys",
      g_variant_new("(@asa(ai)u)", action_id(), &sequences, flags), G_VARIANT_TYPE("(a(ai))"),
      G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &error);
  std::vector<int> given;
  // Only the first key of each returned sequence counts, so the result lists the keys the service
  // actually granted.
  if (answer) {
    GVariantIter* outer = nullptr;
    g_variant_get(answer, "(a(ai))", &outer);
    GVariantIter* inner = nullptr;
    while (g_variant_iter_next(outer, "(ai)", &inner)) {
      gint32 key = 0;
      // The sequence's first key: the program asks for single keys.
      if (g_variant_iter_next(inner, "i", &key) && key != 0) given.push_back(key);
      g_variant_iter_free(inner);
    }
    g_variant_iter_free(outer);
    g_variant_unref(answer);
    return given;
  }
  // Any error other than an unknown method is final; only that one falls back to the older
  // setShortcut with a plain key list.
  if (!unknown_method(error)) return std::unexpected("kglobalaccel: " + error_text(error));
  g_clear_error(&error);
  GVariantBuilder plain;
  g_variant_builder_init(&plain, G_VARIANT_TYPE("ai"));
  for (int key : keys) g_variant_builder_add(&plain, "i", key);
  answer = g_dbus_connection_call_sync(bus_, kService, kPath, kInterface, "setShortcut",
                                       g_variant_new("(@asaiu)", action_id(), &plain, flags),
                                       G_VARIANT_TYPE("(ai)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs,
                                       nullptr, &error);
  if (!answer) return std::unexpected("kglobalaccel: " + error_text(error));
  GVariantIter* iter = nullptr;
  g_variant_get(answer, "(ai)", &iter);
  gint32 key = 0;
  while (g_variant_iter_next(iter, "i", &key)) {
    if (key != 0) given.push_back(key);
  }
  g_variant_iter_free(iter);
  g_variant_unref(answer);
  return given;
}

std::expected<void, std::string> KGlobalAccelShortcuts::unregister_all() {
  handler_.reset();
  if (also_) (void)also_->unregister_all();
  // Nothing needs freeing when no shortcut is held. text_ is cleared before the call, so even a
  // failed release leaves the object free for a new registration.
  if (text_.empty()) return {};
  text_.clear();
  if (auto freed = set_keys({}); !freed) {
    base::log_warn("global shortcuts: " + freed.error());
    return std::unexpected(std::string(kShortcutsNotReleased));
  }
  return {};
}

std::expected<void, std::string> KGlobalAccelShortcuts::register_shortcut(std::string_view text,
                                                                          ShortcutHandler handler) {
  auto parsed = base::parse_shortcut(text);
  if (!parsed) return std::unexpected(parsed.error());
  // Parsing comes first, so a malformed text is reported as such even while another shortcut is
  // held; only one shortcut is kept at once.
  if (!text_.empty()) return std::unexpected(shortcut_already_registered(text));
  const auto code = qt_key_code(*parsed);
  if (!code) return std::unexpected(shortcut_key_missing(text));
  auto given = set_keys({*code});
  if (!given) {
    base::log_warn("global shortcuts: " + given.error());
    return std::unexpected(shortcut_not_registered(text));
  }
  // The service leaves out a key that another program's action holds.
  if (given->empty() || given->front() != *code) {
    if (!given->empty()) (void)set_keys({});
    return std::unexpected(shortcut_taken(text));
  }
  text_ = std::string(text);
  // Kept in a shared_ptr so on_signal and the mirror's forwarding lambda keep the handler alive
  // even if it is replaced mid-call.
  handler_ = std::make_shared<ShortcutHandler>(std::move(handler));
  // The mirror's result is ignored; kglobalaccel's registration alone decides success.
  if (also_) {
    (void)also_->register_shortcut(text, [handler = handler_](ShortcutState s) { (*handler)(s); });
  }
  base::log_info("global shortcuts: \"" + text_ + "\" held through kglobalaccel");
  return {};
}

}  // namespace shell::linux_backend
