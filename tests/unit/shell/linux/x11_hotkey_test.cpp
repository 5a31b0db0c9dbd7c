// The X11 backend under a real X server: keys are pressed with xdotool (XTEST), other
// programs are stood in for by a second Xlib connection.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>
#include <vector>

// Before the X headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "app/hotkey.hpp"
#include "base/shortcut_parse.hpp"
#include "shell/linux/x11/x11_global_shortcuts.hpp"

namespace {

// Set in main from gtk_init_check before any test runs; SetUp fails every test with a message when
// it is false, instead of letting GTK calls run without a display.
bool g_have_display = false;

using shell::ShortcutState;
using States = std::vector<ShortcutState>;
// Short names so the expected sequences below read as {P, R}.
constexpr auto P = ShortcutState::Pressed;
constexpr auto R = ShortcutState::Released;

// Each turn drains every pending event of the default GLib context without blocking, then sleeps 5
// ms. It repeats until done() holds or limit passes. done is tested first, so a condition that
// already holds returns at once. Key events reach the backend's handlers only while this loop
// turns.
void pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Runs xdotool while the main loop keeps turning, then gives the events a moment to arrive.
void xdotool(
    const std::string& args, const std::function<bool()>& done = [] { return false; }) {
  // xdotool runs on its own thread because this thread must keep turning the main loop; a blocking
  // std::system here would hold back the grabbed key events until it returned.
  auto run =
      std::async(std::launch::async, [args] { return std::system(("xdotool " + args).c_str()); });
  // A zero-timeout wait keeps each poll nonblocking; 10 s bounds a hung xdotool.
  pump_until([&] { return run.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
             std::chrono::seconds(10));
  // A nonzero exit status fails the test; inside this helper, ASSERT_EQ only returns from xdotool,
  // not from the test.
  ASSERT_EQ(run.get(), 0) << "xdotool " << args;
  // If done already holds, the wait is 0 ms, otherwise up to 1.5 s. With the default done, which
  // never holds, it always waits the full 1.5 s, so tests that expect no event give stray ones
  // time to show.
  pump_until(done, std::chrono::milliseconds(done() ? 0 : 1500));
}

// Another program on the same server, with its own connection.
class OtherClient {
 public:
  // A null display is caught by X11Hotkey::SetUp; the destructor skips closing it.
  OtherClient() : dpy_(XOpenDisplay(nullptr)) {}
  ~OtherClient() {
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
  }
  Display* display() const { return dpy_; }

  // The X error code of the grab, 0 when it succeeded.
  int grab(KeySym keysym, unsigned mods) {
    return trapped([&] {
      XGrabKey(dpy_, XKeysymToKeycode(dpy_, keysym), mods, DefaultRootWindow(dpy_), False,
               GrabModeAsync, GrabModeAsync);
    });
  }
  void ungrab(KeySym keysym, unsigned mods) {
    trapped(
        [&] { XUngrabKey(dpy_, XKeysymToKeycode(dpy_, keysym), mods, DefaultRootWindow(dpy_)); });
  }
  // The modifier bit Num_Lock is mapped to, which depends on the keymap; 0 when no modifier
  // carries it.
  unsigned num_lock_mask() { return XkbKeysymToModifiers(dpy_, XK_Num_Lock); }
  // The core keyboard's locked modifiers, which Num_Lock and Caps_Lock presses toggle.
  unsigned locked_mods() {
    XkbStateRec state{};
    XkbGetState(dpy_, XkbUseCoreKbd, &state);
    return state.locked_mods;
  }

 private:
  // Static because an Xlib error handler is a plain function with no user pointer; one value is
  // shared by every OtherClient.
  static inline int last_error = 0;
  static int record(Display*, XErrorEvent* e) {
    last_error = e->error_code;
    return 0;
  }
  // Installs record as the process-wide handler, clears last_error, runs call, then XSync waits
  // until the server has answered every request, so any error is delivered before the previous
  // handler is put back. Without the sync the error could arrive later under some other handler,
  // and 0 would be returned.
  int trapped(const std::function<void()>& call) {
    auto previous = XSetErrorHandler(&OtherClient::record);
    last_error = 0;
    call();
    XSync(dpy_, False);
    XSetErrorHandler(previous);
    return last_error;
  }
  Display* dpy_;
};

// Each test gets a fresh X11GlobalShortcuts and a second client connection; seen collects handler
// states in arrival order.
class X11Hotkey : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_have_display) << "these tests need an X display (DISPLAY) for GTK";
    auto created = shell::linux_backend::X11GlobalShortcuts::create();
    ASSERT_TRUE(created.has_value()) << created.error();
    shortcuts = std::move(*created);
    ASSERT_NE(other.display(), nullptr);
  }

  // A handler that appends every state it is called with to seen.
  shell::ShortcutHandler recorder() {
    return [this](ShortcutState s) { seen.push_back(s); };
  }
  // Stop condition for xdotool: a press and a release have both arrived.
  std::function<bool()> seen_both() {
    return [this] { return seen.size() >= 2; };
  }

  std::unique_ptr<shell::linux_backend::X11GlobalShortcuts> shortcuts;
  OtherClient other;
  States seen;
};

// "key Print" presses and releases once, so exactly one Pressed then one Released is expected.
TEST_F(X11Hotkey, PrintScreenDeliversPressedThenReleased) {
  ASSERT_TRUE(shortcuts->register_shortcut("PrintScreen", recorder()).has_value());
  xdotool("key Print", seen_both());
  EXPECT_EQ(seen, (States{P, R}));
}

TEST_F(X11Hotkey, DeliveredWithNumLockAndCapsLockOn) {
  ASSERT_TRUE(shortcuts->register_shortcut("Ctrl+Shift+S", recorder()).has_value());
  const unsigned num_lock = other.num_lock_mask();
  ASSERT_NE(num_lock, 0u);
  // The first round runs with Num Lock on, the second with Num Lock and Caps Lock both on, since
  // neither lock is turned off between rounds.
  for (const char* lock : {"Num_Lock", "Caps_Lock"}) {
    SCOPED_TRACE(lock);
    xdotool(std::string("key ") + lock);
    seen.clear();
    xdotool("key ctrl+shift+s", seen_both());
    EXPECT_EQ(seen, (States{P, R}));
  }
  // Both locks still set after the loop proves the second round really ran with both bits in the
  // key event.
  EXPECT_EQ(other.locked_mods() & (num_lock | LockMask), num_lock | LockMask);
  // Turns both locks off again so later tests see an unlocked keyboard.
  xdotool("key Num_Lock key Caps_Lock");
  EXPECT_EQ(other.locked_mods() & (num_lock | LockMask), 0u);
}

TEST_F(X11Hotkey, OtherModifiersDoNotFire) {
  ASSERT_TRUE(shortcuts->register_shortcut("Alt+S", recorder()).has_value());
  // Plain s, Ctrl+S and Alt+Shift+S each carry a modifier set other than exactly Alt; the default
  // done makes this wait 1.5 s for any wrong delivery.
  xdotool("key s key ctrl+s key alt+shift+s");
  EXPECT_EQ(seen, States{});
  xdotool("key alt+s", seen_both());
  EXPECT_EQ(seen, (States{P, R}));
}

TEST_F(X11Hotkey, CombinationHeldByAnotherClientFailsAndLeavesNoGrab) {
  // The other client holds only the last variant we grab, so ours must undo the first ones.
  const unsigned held = ControlMask | ShiftMask | LockMask | other.num_lock_mask();
  ASSERT_EQ(other.grab(XK_s, held), 0);
  auto registered = shortcuts->register_shortcut("Ctrl+Shift+S", recorder());
  ASSERT_FALSE(registered.has_value());
  // The error text is expected to name the shortcut as typed and to blame another program.
  EXPECT_NE(registered.error().find("Ctrl+Shift+S"), std::string::npos) << registered.error();
  EXPECT_NE(registered.error().find("another program"), std::string::npos) << registered.error();
  other.ungrab(XK_s, held);

  const unsigned base = ControlMask | ShiftMask;
  // The four lock variants, none, Caps, Num and both: each must be grabbable by the other client,
  // which only holds if the failed registration ungrabbed every variant it had taken.
  for (unsigned variant : {base, base | LockMask, base | other.num_lock_mask(), held}) {
    EXPECT_EQ(other.grab(XK_s, variant), 0) << "variant " << variant << " still grabbed";
    other.ungrab(XK_s, variant);
  }
  // Nothing of the failed attempt stayed in the table either.
  EXPECT_TRUE(shortcuts->register_shortcut("Ctrl+Shift+S", recorder()).has_value());
}

TEST_F(X11Hotkey, UnregisterAllReleasesTheGrab) {
  ASSERT_TRUE(shortcuts->register_shortcut("PrintScreen", recorder()).has_value());
  // While ours holds Print with no modifiers, the same grab from another client fails with
  // BadAccess; after unregister_all it must succeed.
  EXPECT_EQ(other.grab(XK_Print, 0), BadAccess);
  ASSERT_TRUE(shortcuts->unregister_all().has_value());
  EXPECT_EQ(other.grab(XK_Print, 0), 0);
  other.ungrab(XK_Print, 0);
  // With the grab gone the press must reach no handler.
  xdotool("key Print");
  EXPECT_EQ(seen, States{});
}

TEST_F(X11Hotkey, SameTextTwice) {
  ASSERT_TRUE(shortcuts->register_shortcut("PrintScreen", recorder()).has_value());
  // Differs only in letter case, and is expected to be refused as the same shortcut.
  auto again = shortcuts->register_shortcut("printscreen", recorder());
  ASSERT_FALSE(again.has_value());
  EXPECT_NE(again.error().find("already registered"), std::string::npos) << again.error();

  // register_hotkey removes the first registration before it makes the second.
  EXPECT_EQ(app::register_hotkey(*shortcuts, "PrintScreen", recorder()), std::nullopt);
  // A second call with the same text succeeds too. Exactly P then R afterwards shows a single
  // handler is left, where two would add extra states.
  EXPECT_EQ(app::register_hotkey(*shortcuts, "PrintScreen", recorder()), std::nullopt);
  xdotool("key Print", seen_both());
  EXPECT_EQ(seen, (States{P, R}));
}

TEST_F(X11Hotkey, FailedRegistrationLeavesNoShortcutAtAll) {
  ASSERT_EQ(app::register_hotkey(*shortcuts, "PrintScreen", recorder()), std::nullopt);
  // An empty text and a modifier with no key must each give a nonempty error. The Print grab that
  // succeeds afterwards shows the failed calls also dropped the PrintScreen registration made
  // first.
  for (const char* text : {"", "Ctrl+"}) {
    auto error = app::register_hotkey(*shortcuts, text, recorder());
    ASSERT_TRUE(error.has_value()) << text;
    EXPECT_FALSE(error->empty());
  }
  EXPECT_EQ(other.grab(XK_Print, 0), 0);
  other.ungrab(XK_Print, 0);
}

// The handler unregisters everything from inside its own call. Only the first Pressed may arrive:
// neither the Released of that press nor the second press.
TEST_F(X11Hotkey, HandlerMayUnregisterWhileCalled) {
  ASSERT_TRUE(shortcuts
                  ->register_shortcut("PrintScreen",
                                      [&](ShortcutState s) {
                                        seen.push_back(s);
                                        ASSERT_TRUE(shortcuts->unregister_all().has_value());
                                      })
                  .has_value());
  xdotool("key Print key Print");
  EXPECT_EQ(seen, States{P});
}

TEST_F(X11Hotkey, ParsedKeysymsAreTheServersOwn) {
  // Each parsed name must give the keysym the server uses for the X name beside it, looked up with
  // XStringToKeysym. For example, PageUp must match Prior and Quote must match apostrophe.
  const std::pair<const char*, const char*> names[] = {
      {"PrintScreen", "Print"},
      {"S", "s"},
      {"7", "7"},
      {"F1", "F1"},
      {"F24", "F24"},
      {"Escape", "Escape"},
      {"Enter", "Return"},
      {"Tab", "Tab"},
      {"Space", "space"},
      {"Backspace", "BackSpace"},
      {"Delete", "Delete"},
      {"Insert", "Insert"},
      {"Home", "Home"},
      {"End", "End"},
      {"PageUp", "Prior"},
      {"PageDown", "Next"},
      {"ArrowLeft", "Left"},
      {"ArrowUp", "Up"},
      {"ArrowRight", "Right"},
      {"ArrowDown", "Down"},
      {"Pause", "Pause"},
      {"ScrollLock", "Scroll_Lock"},
      {"CapsLock", "Caps_Lock"},
      {"NumLock", "Num_Lock"},
      {"Minus", "minus"},
      {"Equal", "equal"},
      {"Comma", "comma"},
      {"Period", "period"},
      {"Slash", "slash"},
      {"Backslash", "backslash"},
      {"Semicolon", "semicolon"},
      {"Quote", "apostrophe"},
      {"Backquote", "grave"},
      {"BracketLeft", "bracketleft"},
      {"BracketRight", "bracketright"},
      {"Numpad0", "KP_0"},
      {"Numpad9", "KP_9"},
      {"NumpadAdd", "KP_Add"},
      {"NumpadSubtract", "KP_Subtract"},
      {"NumpadMultiply", "KP_Multiply"},
      {"NumpadDivide", "KP_Divide"},
      {"NumpadDecimal", "KP_Decimal"},
      {"NumpadEnter", "KP_Enter"},
      {"AudioVolumeUp", "XF86AudioRaiseVolume"},
      {"AudioVolumeDown", "XF86AudioLowerVolume"},
      {"AudioVolumeMute", "XF86AudioMute"},
      {"MediaPlayPause", "XF86AudioPlay"},
      {"MediaStop", "XF86AudioStop"},
      {"MediaTrackNext", "XF86AudioNext"},
      {"MediaTrackPrevious", "XF86AudioPrev"},
      {"ContextMenu", "Menu"},
  };
  for (const auto& [text, x_name] : names) {
    auto parsed = base::parse_shortcut(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(parsed->keysym, XStringToKeysym(x_name)) << text << " vs " << x_name;
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest runs first and removes its own flags from argv, so GTK sees only the rest.
  // gtk_init_check returns false with no display instead of exiting.
  g_have_display = gtk_init_check(&argc, &argv);
  return RUN_ALL_TESTS();
}
