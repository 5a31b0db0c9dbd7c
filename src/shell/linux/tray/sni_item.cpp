/*
 * Publishes the tray icon as a StatusNotifierItem. start exports the item object and a dbusmenu
 * tree on the session bus and takes the item's well-known name, which register_with_watcher then
 * sends to the watcher, so start must come first. Host calls arrive in on_method and
 * on_get_property with this SniItem as user data. Activate becomes a left click, ContextMenu a GTK
 * popup of the same entries, and property reads are answered from the options and from the pixmaps
 * built at start.
 */
#include "shell/linux/tray/sni_item.hpp"

#include <libdbusmenu-glib/client.h>
#include <unistd.h>

#include "base/log.hpp"
#include "shell/linux/tray/gtk_tray_menu.hpp"

namespace shell::linux_backend {

namespace {
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// Introspection data for the one registered interface; on_get_property answers every property
// listed here, and on_method acts on Activate and ContextMenu only.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// One (width, height, ARGB32 in network byte order) entry from straight-alpha RGB(A) rows.
void add_pixmap(GVariantBuilder* builder, int width, int height, const guint8* pixels,
                int rowstride, int channels) {
  // The output has no row padding, exactly width * 4 bytes per row, while the source rows are
  // rowstride apart.
  std::vector<guint8> argb(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * rowstride;
    for (int x = 0; x < width; ++x) {
      const guint8* p = row + x * channels;
      guint8* out = &argb[(static_cast<std::size_t>(y) * width + x) * 4];
      // For example, an RGBA pixel (10, 20, 30, 40) becomes A, R, G, B = 40, 10, 20, 30; without
      // an alpha channel, A is 255.
      out[0] = channels == 4 ? p[3] : 255;
      out[1] = p[0];
      out[2] = p[1];
      out[3] = p[2];
    }
  }
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  // @ay takes the byte variant as built, so the builder consumes its floating reference.
  g_variant_builder_add(builder, "(ii@ay)", width, height, bytes);
}

// False when the bytes are no picture that gdk-pixbuf can read.
bool add_png_pixmap(GVariantBuilder* builder, std::span<const std::uint8_t> png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  const bool written = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);  // also after a failed write
  // The pixbuf is taken only when both the write and the close succeeded.
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // add_pixmap reads one byte per channel, so pictures with other sample sizes are refused.
  if (pixbuf && gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) pixbuf = nullptr;
  if (pixbuf) {
    add_pixmap(builder, gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf),
               gdk_pixbuf_read_pixels(pixbuf), gdk_pixbuf_get_rowstride(pixbuf),
               gdk_pixbuf_get_n_channels(pixbuf));
  }
  // The pixbuf belongs to the loader, so the loader is dropped only after add_pixmap has read it.
  g_object_unref(loader);
  return pixbuf != nullptr;
}

// An empty a(iiay) for the pixmap properties the item does not use.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }
}  // namespace

std::expected<void, std::string> SniItem::start(
    GDBusConnection* bus, std::string id, const TrayOptions& options,
    const std::vector<std::span<const std::uint8_t>>& icon_pngs) {
  bus_ = bus;
  id_ = std::move(id);
  options_ = options;

  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  // The options' own RGBA icon comes first, with 4 channels and width * 4 bytes per row; readable
  // PNGs follow, and an unreadable one is logged and left out without failing start.
  add_pixmap(&pixmaps, static_cast<int>(options_.icon_width),
             static_cast<int>(options_.icon_height), options_.icon_rgba.data(),
             static_cast<int>(options_.icon_width * 4), 4);
  for (const auto& png : icon_pngs) {
    if (!add_png_pixmap(&pixmaps, png))
      base::log_warn("tray: a larger icon picture cannot be read");
  }
  // Sunk so the array outlives start; every IconPixmap read hands out another reference to it.
  pixmaps_ = g_variant_ref_sink(g_variant_builder_end(&pixmaps));

  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, &error);
  if (!node) {
    std::string text = error->message;
    g_error_free(error);
    return std::unexpected(text);
  }
  static const GDBusInterfaceVTable vtable = {on_method, on_get_property, nullptr, {}};
  // The XML holds one interface, hence interfaces[0]; the node is dropped right after registering.
  const guint object = g_dbus_connection_register_object(bus_, kItemPath, node->interfaces[0],
                                                         &vtable, this, nullptr, &error);
  g_dbus_node_info_unref(node);
  if (object == 0) {
    std::string text = error->message;
    g_error_free(error);
    return std::unexpected("cannot export the tray item: " + text);
  }
  if (auto menu = export_menu(); !menu) return menu;

  // The well-known name hosts expect of an item; the watcher follows its owner.
  bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  // The name comes from the process id, for example 4242 gives org.kde.StatusNotifierItem-4242-1;
  // with DO_NOT_QUEUE the bus answers at once instead of queueing behind another owner.
  GVariant* reply = g_dbus_connection_call_sync(
      bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", bus_name_.c_str(), 4u /* DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!reply) {
    std::string text = error->message;
    g_error_free(error);
    return std::unexpected("cannot own " + bus_name_ + ": " + text);
  }
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  // Any answer other than primary owner, including a name already held elsewhere, fails start.
  if (answer != 1 /* PRIMARY_OWNER */) return std::unexpected(bus_name_ + " is taken");
  return {};
}

std::expected<void, std::string> SniItem::export_menu() {
  // The root is a bare item whose children are the menu entries; an empty id makes a separator,
  // and any other id a labelled item.
  menu_server_ = dbusmenu_server_new(kMenuPath);
  DbusmenuMenuitem* root = dbusmenu_menuitem_new();
  for (const auto& entry : options_.menu) {
    DbusmenuMenuitem* item = dbusmenu_menuitem_new();
    if (!item) return std::unexpected("cannot build the menu item " + entry.id);
    if (entry.id.empty()) {
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE,
                                     DBUSMENU_CLIENT_TYPES_SEPARATOR);
    } else {
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, entry.text.c_str());
      struct Choice {
        SniItem* item;
        std::string id;
      };
      // The Choice holding this SniItem and the id is deleted by the closure's destroy notify, so
      // the SniItem must outlive the menu items.
      g_signal_connect_data(
          item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
          G_CALLBACK(+[](DbusmenuMenuitem*, guint, gpointer p) {
            auto* c = static_cast<Choice*>(p);
            if (c->item->options_.on_menu) c->item->options_.on_menu(c->id);
          }),
          new Choice{this, entry.id}, [](gpointer p, GClosure*) { delete static_cast<Choice*>(p); },
          GConnectFlags{});
    }
    dbusmenu_menuitem_child_append(root, item);
    // Drops this function's reference once the item is appended; the root is dropped the same way
    // after the server is given it.
    g_object_unref(item);
  }
  dbusmenu_server_set_root(menu_server_, root);
  g_object_unref(root);
  return {};
}

void SniItem::register_with_watcher(std::function<void(const std::string& error)> done) {
  // The callback moves to the heap because the call is asynchronous; the reply handler runs it
  // once and then deletes it.
  auto* pending = new std::function<void(const std::string&)>(std::move(done));
  // kWatcherName is both the destination bus name and the interface name, and -1 leaves the
  // default timeout.
  g_dbus_connection_call(
      bus_, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
      g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer p) {
        auto* callback = static_cast<std::function<void(const std::string&)>*>(p);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // An empty text tells the callback that registration succeeded; a failure text gets a
        // prefix before it is passed on.
        std::string text;
        if (reply) {
          g_variant_unref(reply);
        } else {
          text = error->message;
          g_error_free(error);
        }
        (*callback)(text.empty() ? text : "cannot register with the watcher: " + text);
        delete callback;
      },
      pending);
}

void SniItem::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer self) {
  auto* item = static_cast<SniItem*>(self);
  const std::string name = method;
  // Answered first: a capture or the menu may keep the loop busy, and the host waits.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (name == "Activate") {
    item->emit_click();
  } else if (name == "ContextMenu") {
    gint x = 0, y = 0;
    // ContextMenu carries the screen point where the host wants the menu.
    g_variant_get(parameters, "(ii)", &x, &y);
    item->popup_menu(x, y);
  }
  // SecondaryActivate (middle click) and Scroll do nothing.
}

// A host's activation is the left click of the XEmbed icon: press, then release.
void SniItem::emit_click() {
  // The one event object is sent twice, with only its state changed between the calls.
  if (!options_.on_event) return;
  TrayIconEvent event;
  event.kind = TrayIconEvent::Kind::Click;
  event.button = MouseButton::Left;
  event.state = ButtonState::Down;
  options_.on_event(event);
  event.state = ButtonState::Up;
  options_.on_event(event);
}

void SniItem::popup_menu(int x, int y) {
  // The popup is built on the first ContextMenu and kept for later ones; if building fails,
  // nothing is shown, and the next ContextMenu tries again.
  if (!popup_) {
    auto menu = build_gtk_tray_menu(options_.menu, [this](const std::string& id) {
      if (options_.on_menu) options_.on_menu(id);
    });
    if (!menu) {
      base::log_error("tray: " + menu.error());
      return;
    }
    popup_ = *menu;
  }
  GdkWindow* root = gdk_get_default_root_window();
  // A 1 × 1 rectangle on the root window at the host's point, with both gravities north-west, puts
  // the menu's top-left corner at that point.
  const GdkRectangle at = {x, y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(popup_), root, &at, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, nullptr);
}

GVariant* SniItem::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError** error, gpointer self) {
  auto* item = static_cast<SniItem*>(self);
  const std::string name = property;
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(item->id_.c_str());
  if (name == "Title") return g_variant_new_string("");  // the icon has no title text
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  // A new reference each time, since the caller takes the returned value while pixmaps_ keeps its
  // own.
  if (name == "IconPixmap") return g_variant_ref(item->pixmaps_);
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return no_pixmaps();
  if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
      name == "AttentionMovieName") {
    return g_variant_new_string("");
  }
  if (name == "ToolTip") {
    // The struct is icon name, icon pixmaps, title and description; only the title carries text,
    // the options' tooltip.
    return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), item->options_.tooltip.c_str(), "");
  }
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "Menu") return g_variant_new_object_path(kMenuPath);
  // Names outside the list get UNKNOWN_PROPERTY and a null value.
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

}  // namespace shell::linux_backend
