// The tray icon as the shell holds it: registered, its clicks and menu reaching the handlers.
#include <windows.h>
// After windows.h, which it needs.
#include <gtest/gtest.h>
#include <shellapi.h>

#include <atomic>
#include <thread>

#include "event_loop.hpp"
#include "shell/main_thread.hpp"
#include "shell/win32/win_tray.hpp"

namespace shell::win32_backend {
namespace {

constexpr UINT kIconMessage = WM_APP + 10;  // the tray's callback message

TrayOptions options() {
  TrayOptions o;
  o.id = "main";
  o.tooltip = "zevrik";
  o.icon_width = o.icon_height = 16;
  o.icon_rgba.assign(16 * 16 * 4, 0);
  for (std::size_t i = 0; i < o.icon_rgba.size(); i += 4) {
    o.icon_rgba[i] = 0x20;
    o.icon_rgba[i + 3] = 0xFF;
  }
  o.menu = {{"capture", "Ekran görüntüsü al"}, {"", ""}, {"quit", "Çıkış"}};
  return o;
}

// Whether the shell holds an icon of this window and id.
bool shell_holds(HWND window, UINT id) {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = window;
  nid.uID = id;
  nid.uFlags = NIF_TIP;
  wcscpy(nid.szTip, L"zevrik");
  return Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

class WinTrayTest : public testing::Test {
 protected:
  void SetUp() override { win32_test::ensure_event_loop(); }
};

TEST_F(WinTrayTest, IconIsRegisteredAndShowsBalloons) {
  auto tray = std::make_unique<WinTray>();
  ASSERT_TRUE(tray->build_tray(options()));
  const HWND window = tray->window();
  EXPECT_TRUE(shell_holds(window, 1));
  EXPECT_FALSE(shell_holds(window, 2));
  BalloonNotifier notifier(*tray);
  EXPECT_TRUE(notifier.show_notification("Teşhis kaydedildi", "Masaüstü: zevrik-teshis-0.png"));
  EXPECT_FALSE(tray->build_tray(options()));
  tray.reset();
  EXPECT_FALSE(shell_holds(window, 1));

  WinTray none;
  EXPECT_FALSE(BalloonNotifier(none).show_notification("a", "b"));
}

TEST_F(WinTrayTest, RefusesAnIconWithoutAPicture) {
  WinTray tray;
  TrayOptions o = options();
  o.icon_rgba.resize(10);
  EXPECT_FALSE(tray.build_tray(o));
}

TEST_F(WinTrayTest, ClicksReachTheHandlerAndTheMenuOpensOnTheRightButton) {
  WinTray tray;
  TrayOptions o = options();
  std::vector<TrayIconEvent> events;
  std::vector<std::string> chosen;
  o.on_event = [&](const TrayIconEvent& e) { events.push_back(e); };
  o.on_menu = [&](const std::string& id) { chosen.push_back(id); };
  ASSERT_TRUE(tray.build_tray(o));

  // The shell's messages for a left click, as it sends them to the icon's window.
  for (UINT mouse : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}) {
    SendMessageW(tray.window(), kIconMessage, 1, mouse);
  }
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, TrayIconEvent::Kind::Click);
  EXPECT_EQ(events[0].state, ButtonState::Down);
  EXPECT_EQ(events[1].kind, TrayIconEvent::Kind::Click);
  EXPECT_EQ(events[1].button, MouseButton::Left);
  EXPECT_EQ(events[1].state, ButtonState::Up);
  EXPECT_EQ(events[2].kind, TrayIconEvent::Kind::DoubleClick);
  EXPECT_TRUE(chosen.empty());

  // The right button's release opens the menu; the user picks the last item ("quit").
  std::atomic<bool> picked{false};
  std::thread user([&] {
    HWND menu = nullptr;
    for (int i = 0; i < 3000 && !menu; ++i) {
      menu = FindWindowW(L"#32768", nullptr);
      if (!menu) Sleep(10);
    }
    if (!menu) return;
    PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    picked = true;
  });
  run_on_main([&] { SendMessageW(tray.window(), kIconMessage, 1, WM_RBUTTONUP); });
  user.join();
  EXPECT_TRUE(picked);
  EXPECT_EQ(chosen, std::vector<std::string>{"quit"});
  EXPECT_EQ(events.back().button, MouseButton::Right);
}

}  // namespace
}  // namespace shell::win32_backend
