/*
 * Filters each view's context menu as WebKit builds it: a backward pass drops every item that is
 * not a separator and whose stock action is outside kKept, a forward pass removes separators left
 * leading or doubled, or found at the end, and returning TRUE when nothing remains stops WebKit
 * from showing the menu.
 */
#include "shell/linux/gtk/page_context_menu.hpp"

#include <algorithm>
#include <array>

namespace shell::linux_backend {

namespace {

constexpr std::array kKept = {
    WEBKIT_CONTEXT_MENU_ACTION_COPY,       WEBKIT_CONTEXT_MENU_ACTION_CUT,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE,      WEBKIT_CONTEXT_MENU_ACTION_DELETE,
    WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
    WEBKIT_CONTEXT_MENU_ACTION_UNICODE,    WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
};

bool kept(WebKitContextMenuItem* item) {
  if (webkit_context_menu_item_is_separator(item)) return true;
  return std::ranges::find(kKept, webkit_context_menu_item_get_stock_action(item)) != kKept.end();
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  // Walking from the end keeps the positions of items not yet visited valid after a removal.
  for (guint i = webkit_context_menu_get_n_items(menu); i > 0; --i) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i - 1);
    if (!kept(item)) webkit_context_menu_remove(menu, item);
  }
  // Separators at either end or side by side are what removing left behind.
  bool previous_separator = true;
  // i advances only when nothing was removed, since a removal shifts the next item into position
  // i. Example: [separator, Copy, separator] loses its first separator (previous_separator starts
  // true) and then its last one, leaving [Copy].
  for (guint i = 0; i < webkit_context_menu_get_n_items(menu);) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
    const bool separator = webkit_context_menu_item_is_separator(item);
    const bool last = i + 1 == webkit_context_menu_get_n_items(menu);
    if (separator && (previous_separator || last)) {
      webkit_context_menu_remove(menu, item);
      continue;
    }
    previous_separator = separator;
    ++i;
  }
  // Nothing left: no menu at all rather than an empty one.
  return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

void limit_context_menu(WebKitWebView* view) {
  // The handler keeps no state, so no user data is passed.
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace shell::linux_backend
