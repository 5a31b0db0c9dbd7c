/*
 * Tests where the toast window is placed, the options it is created with, and how show_toast
 * drives the window and keeps its payload. The placement tests call toast_position directly with
 * monitor geometry and a scale. The ShowToast tests run show_toast against the fixture's fake app
 * and check the fake's recorded window calls. They then ask the toast_payload command for the
 * payload it hands back.
 */
#include "upload/toast.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "upload_fixture.hpp"

namespace {

using upload_test::UploadTest;

// Every case fits x = round(left + w − 376·scale) and y = round(top + h − 184·scale). For example,
// 1920×1080 at 1.25 gives 1920 − 470 = 1450 and 1080 − 230 = 850. At scale 0, 1000.5 rounds to
// 1001 and −0.5 rounds to −1.
TEST(ToastPosition, BottomRightOfThePrimaryMonitor) {
  struct Case {
    double left, top, w, h, scale;
    std::int32_t x, y;
  } cases[] = {
      {0, 0, 1920, 1080, 1.0, 1544, 896},
      {0, 0, 1920, 1080, 1.25, 1450, 850},
      {0, 0, 1920, 1080, 1.1, 1506, 878},
      {0, 0, 2560, 1440, 1.5, 1996, 1164},
      {0, 0, 100, 100, 1.0, -276, -84},         // smaller than the toast: set as computed
      {0, 0, 1920, 1080, 0.5, 1732, 988},       // 1732 exactly, 988 exactly
      {0, 0, 1000.5, 1000.5, 0.0, 1001, 1001},  // halves go away from zero
      {0, 0, -0.5, -0.5, 0.0, -1, -1},
      // The primary right of a second monitor, below one, left of the origin, and scaled.
      {1920, 0, 1280, 1024, 1.0, 2824, 840},
      {0, 1080, 1920, 1080, 1.0, 1544, 1976},
      {-1280, -200, 1280, 1024, 1.0, -376, 640},
      {3840, 0, 3840, 2160, 2.0, 6928, 1792},
      {1920, 0, 1920, 1080, 1.25, 3370, 850},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(upload::toast_position(c.left, c.top, c.w, c.h, c.scale), std::make_pair(c.x, c.y))
        << c.w << "x" << c.h << "+" << c.left << "+" << c.top << " @" << c.scale;
  }
  // A NaN width yields an x of 0 while y is still computed. Results beyond int32 clamp to its max
  // and min.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(upload::toast_position(0, 0, nan, 1080, 1), std::make_pair(0, 896));
  EXPECT_EQ(upload::toast_position(0, 0, 1e12, -1e12, 1),
            std::make_pair(std::numeric_limits<std::int32_t>::max(),
                           std::numeric_limits<std::int32_t>::min()));
}

TEST(ToastWindow, SettingsOfTheWindow) {
  const auto o = upload::toast_window_options();
  EXPECT_EQ(o.label, "toast");
  EXPECT_EQ(o.url, "index.html#toast");
  EXPECT_EQ(o.title, "Bildirim");
  EXPECT_EQ(o.width, 360);
  EXPECT_EQ(o.height, 120);
  EXPECT_FALSE(o.resizable || o.visible || o.decorations || o.focus);
  EXPECT_TRUE(o.transparent && o.always_on_top && o.skip_taskbar);
}

class ShowToast : public UploadTest {
 protected:
  // Calls the command as if from the "toast" window with no arguments and captures its JSON.
  // Before any toast has been shown, the reply is "null".
  std::string payload_reply() {
    std::string answer;
    shell::CommandCall call("toast_payload", nlohmann::json::object(), "toast",
                            [&](shell::Reply r) { answer = r.json; });
    upload::toast_payload_command(app, call);
    return answer;
  }
};

// The window is created only on the first show but positioned on every show. Payloads are emitted
// with their keys sorted: a, b and id, z. The pending payload is replaced by the latest one rather
// than consumed by a read.
TEST_F(ShowToast, CreatesOncePlacesEveryTimeAndKeepsTheLatestPayload) {
  EXPECT_EQ(payload_reply(), "null");
  fake.windows.primary = shell::MonitorInfo{0, 0, 1920, 1080, 1.25};
  upload::show_toast(app, {{"kind", "queued"}, {"item", {{"b", 1}, {"a", nullptr}}}});
  upload::show_toast(app,
                     {{"kind", "uploaded"}, {"link", "L"}, {"image", {{"z", 1}, {"id", "x"}}}});
  EXPECT_EQ(
      fake.windows.calls,
      (std::vector<std::string>{
          "create:toast", "position:toast=1450,850",
          R"(emit:toast={"item":{"a":null,"b":1},"kind":"queued"})", "position:toast=1450,850",
          R"(emit:toast={"image":{"id":"x","z":1},"kind":"uploaded","link":"L"})"}));
  // Asking twice gives the same, latest payload.
  EXPECT_EQ(payload_reply(), R"({"image":{"id":"x","z":1},"kind":"uploaded","link":"L"})");
  EXPECT_EQ(payload_reply(), R"({"image":{"id":"x","z":1},"kind":"uploaded","link":"L"})");
}

// 1920 + 1280 − 376 = 2824 and 1024 − 184 = 840: the primary monitor's offset is added, not
// ignored.
TEST_F(ShowToast, PlacesOnThePrimaryMonitorWhereverItIs) {
  fake.windows.primary = shell::MonitorInfo{1920, 0, 1280, 1024, 1.0};
  upload::show_toast(app, {{"kind", "queued"}});
  EXPECT_EQ(fake.windows.calls[1], "position:toast=2824,840");
}

// No primary monitor is set on this fake, so the position call is skipped. In the second fake,
// creation fails, so nothing is emitted and no payload is kept.
TEST_F(ShowToast, UnknownMonitorSkipsPlacementAndFailedWindowDropsThePayload) {
  upload::show_toast(app, {{"kind", "queued"}});
  EXPECT_EQ(fake.windows.calls,
            (std::vector<std::string>{"create:toast", R"(emit:toast={"kind":"queued"})"}));

  testing_support::FakeApp other;
  // The fresh fake needs an AppState registered, because show_toast stores the pending payload
  // there.
  other.app.register_state(std::make_shared<state::AppState>());
  other.windows.fail_create = true;
  upload::show_toast(other.app, {{"kind", "queued"}});
  EXPECT_EQ(other.windows.calls, std::vector<std::string>{"create:toast"});
  EXPECT_FALSE(other.app.lookup_state<state::AppState>().pending_toast.lock()->has_value());
}

}  // namespace
