/*
 * Registers global keyboard shortcuts on X11 by grabbing keys on the root window and catching the
 * key events in a GDK filter. register_shortcut parses the text, maps the key symbol to this
 * server's keycode and the modifiers to the server's ModN bits, then grabs each Lock and NumLock
 * variant under a GDK error trap. The filter matches presses by keycode and modifiers, and
 * releases by keycode alone, and hands them to the HotkeyTable that holds the handlers. create
 * needs GDK's default display to be X11, and destruction ungrabs everything before it removes the
 * filter.
 */
#include "shell/linux/x11/x11_global_shortcuts.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <memory>
#include <vector>

#include "base/shortcut_parse.hpp"
#include "shell/hotkey_table.hpp"

namespace shell::linux_backend {
namespace {

// Mod1 and Mod4 are the defaults when the mapping does not hold Alt_L or Super_L, and a num_lock
// of 0 means there is no NumLock bit.
struct ModifierMasks {
  unsigned alt = Mod1Mask;
  unsigned super = Mod4Mask;
  unsigned num_lock = 0;
};

// Which ModN bit carries Alt, Super and NumLock depends on the server's modifier mapping.
ModifierMasks read_modifier_masks(Display* dpy) {
  ModifierMasks masks;
  XModifierKeymap* map = XGetModifierMapping(dpy);
  if (map == nullptr) return masks;
  const KeyCode num_lock = XKeysymToKeycode(dpy, XK_Num_Lock);
  const KeyCode alt = XKeysymToKeycode(dpy, XK_Alt_L);
  const KeyCode super = XKeysymToKeycode(dpy, XK_Super_L);
  bool alt_found = false;
  bool super_found = false;
  // Rows 0-2 are Shift, Lock and Control; 3-7 are Mod1-Mod5.
  for (int row = 3; row < 8; ++row) {
    for (int i = 0; i < map->max_keypermod; ++i) {
      // modifiermap is a flat array of eight rows, each max_keypermod long, and an entry of 0 is
      // unused.
      const KeyCode code = map->modifiermap[row * map->max_keypermod + i];
      if (code == 0) continue;
      // For example, row 3 gives 1 << 3 = Mod1Mask and row 6 gives Mod4Mask. Alt and Super keep
      // the first row that holds them, while NumLock takes the last.
      const unsigned mask = 1u << row;
      if (code == num_lock) masks.num_lock = mask;
      if (code == alt && !alt_found) {
        masks.alt = mask;
        alt_found = true;
      }
      if (code == super && !super_found) {
        masks.super = mask;
        super_found = true;
      }
    }
  }
  XFreeModifiermap(map);
  return masks;
}

// Translates the parser's modifier flags into X state bits through the server's masks.
unsigned x_modifiers(unsigned modifiers, const ModifierMasks& masks) {
  unsigned out = 0;
  if (modifiers & base::kModCtrl) out |= ControlMask;
  if (modifiers & base::kModShift) out |= ShiftMask;
  if (modifiers & base::kModAlt) out |= masks.alt;
  if (modifiers & base::kModSuper) out |= masks.super;
  return out;
}

// A grabbed combination: equal when key and modifiers are, whatever the variants.
struct XKey {
  KeyCode keycode = 0;
  unsigned mods = 0;               // X modifier state without Lock and NumLock
  std::vector<unsigned> variants;  // mods plus each combination of Lock and NumLock
  // variants are left out of the comparison, so check_free compares only the keycode and
  // modifiers.
  bool operator==(const XKey& other) const {
    return keycode == other.keycode && mods == other.mods;
  }
};

}  // namespace

struct X11GlobalShortcuts::Impl {
  GdkDisplay* display = nullptr;
  Display* xdisplay = nullptr;
  GdkWindow* root = nullptr;
  Window xroot = 0;
  unsigned ignored_mods = LockMask;  // updated with NumLock's bit at every registration
  HotkeyTable<XKey> grabs;

  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    return static_cast<Impl*>(self)->on_event(*static_cast<XEvent*>(xevent));
  }

  GdkFilterReturn on_event(const XEvent& ev) {
    if (ev.type != KeyPress && ev.type != KeyRelease) return GDK_FILTER_CONTINUE;
    const XKeyEvent& key = ev.xkey;
    // Lock and NumLock are masked out, so Ctrl+key pressed with NumLock on still matches a grab
    // whose mods are ControlMask.
    const unsigned relevant =
        (ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask) &
        ~ignored_mods;
    for (auto& grab : grabs.entries()) {
      if (grab.key.keycode != key.keycode) continue;
      if (ev.type == KeyPress) {
        if ((key.state & relevant) != grab.key.mods) continue;
        grabs.press(grab);  // a repeat is swallowed too
        return GDK_FILTER_REMOVE;
      }
      // The modifiers may be let go first, so a release matches on the key alone.
      if (grabs.release(grab)) return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
  }

  // Ungrabs every variant; the trap keeps a stray error from ending the program.
  int ungrab(const XKey& grab) {
    gdk_x11_display_error_trap_push(display);
    for (unsigned variant : grab.variants) XUngrabKey(xdisplay, grab.keycode, variant, xroot);
    // Returns the X error code caught while ungrabbing, or 0 when there was none.
    return gdk_x11_display_error_trap_pop(display);
  }
};

std::expected<std::unique_ptr<X11GlobalShortcuts>, std::string> X11GlobalShortcuts::create() {
  GdkDisplay* display = gdk_display_get_default();
  // Root-window key grabs need an X11 display, so Wayland or a missing display fails here.
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
    return std::unexpected(std::string("global shortcuts need an X11 display"));
  }
  auto impl = std::make_unique<Impl>();
  impl->display = display;
  impl->xdisplay = GDK_DISPLAY_XDISPLAY(display);
  impl->root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
  impl->xroot = GDK_WINDOW_XID(impl->root);
  // The filter gets the Impl pointer; Impl keeps that address when its unique_ptr moves into the
  // wrapper.
  gdk_window_add_filter(impl->root, &Impl::filter, impl.get());
  return std::unique_ptr<X11GlobalShortcuts>(new X11GlobalShortcuts(std::move(impl)));
}

X11GlobalShortcuts::X11GlobalShortcuts(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Ungrab errors are ignored here. The filter is removed last, so no key event reaches Impl once it
// is gone.
X11GlobalShortcuts::~X11GlobalShortcuts() {
  (void)unregister_all();
  gdk_window_remove_filter(impl_->root, &Impl::filter, impl_.get());
}

std::expected<void, std::string> X11GlobalShortcuts::unregister_all() {
  // Keeps only the first error code, while still trying to ungrab every grab.
  int error = 0;
  for (const auto& grab : impl_->grabs.entries()) {
    if (int e = impl_->ungrab(grab.key); e != 0 && error == 0) error = e;
  }
  // The table is cleared even when some ungrab failed.
  impl_->grabs.clear();
  if (error != 0) {
    return std::unexpected(std::string(kShortcutsNotReleased) + " (X error " +
                           std::to_string(error) + ")");
  }
  return {};
}

std::expected<void, std::string> X11GlobalShortcuts::register_shortcut(std::string_view text,
                                                                       ShortcutHandler handler) {
  auto parsed = base::parse_shortcut(text);
  if (!parsed) return std::unexpected(parsed.error());
  Display* dpy = impl_->xdisplay;

  // Key codes differ between servers: always go through the key symbol.
  const KeyCode keycode = XKeysymToKeycode(dpy, parsed->keysym);
  if (keycode == 0) return std::unexpected(shortcut_key_missing(text));
  // The mapping is read again at each registration, and ignored_mods, which the filter applies to
  // every grab, follows it.
  const ModifierMasks masks = read_modifier_masks(dpy);
  impl_->ignored_mods = LockMask | masks.num_lock;

  XKey grab;
  grab.keycode = keycode;
  grab.mods = x_modifiers(parsed->modifiers, masks);
  // This check runs before the variants are set, since equality ignores them anyway.
  if (auto free = impl_->grabs.check_free(text, grab); !free) return free;
  // For example, Ctrl+key with NumLock on Mod2 gives four grabs: Control, Control|Lock,
  // Control|Mod2 and Control|Mod2|Lock.
  grab.variants = {grab.mods, grab.mods | LockMask};
  if (masks.num_lock != 0) {
    grab.variants.push_back(grab.mods | masks.num_lock);
    grab.variants.push_back(grab.mods | masks.num_lock | LockMask);
  }

  gdk_x11_display_error_trap_push(impl_->display);
  for (unsigned variant : grab.variants) {
    XGrabKey(dpy, keycode, variant, impl_->xroot, False, GrabModeAsync, GrabModeAsync);
  }
  // The trap pop gathers the errors of all the XGrabKey requests above.
  const int error = gdk_x11_display_error_trap_pop(impl_->display);
  if (error != 0) {
    // Leave no partial grab behind: the variants that did succeed are released again.
    impl_->ungrab(grab);
    // BadAccess means another client already holds that key combination.
    if (error == BadAccess) return std::unexpected(shortcut_taken(text));
    return std::unexpected(shortcut_not_registered(text) + " (X error " + std::to_string(error) +
                           ")");
  }
  // The grab enters the table only after every variant succeeded.
  impl_->grabs.add(std::string(text), std::move(grab), std::move(handler));
  return {};
}

}  // namespace shell::linux_backend
