/*
 * Tests the overlay side of capture: first the pure helpers that turn a CapturedMonitor into
 * window options, JSON and log lines, then the capture flow on a FakeApp whose FakeScreen reports
 * two monitors. The Capture fixture registers an AppState, points the platform's screen at its
 * FakeScreen and reads the shared CaptureState back through the state's weak pointer. The flow
 * tests drive start_capture, prepare_overlays, close_overlays and overlay window events, then
 * inspect what the fake window layer recorded: windows created, windows open, hide and close
 * calls, and pictures shown. run turns a command handler's reply callback into a future, so a
 * reply given later on another thread is still collected.
 */
#include "capture/overlays.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <future>
#include <iterator>
#include <limits>
#include <thread>

#include "base/app_error.hpp"
#include "base/log_file.hpp"
#include "support/fake_platform.hpp"
#include "support/fake_screen.hpp"

namespace {

using testing_support::FakeScreen;

// Monitor index 1 at (x, 0), with no PNG; the name holds double quotes so JSON escaping shows.
state::CapturedMonitor record(float scale, std::int32_t x, std::uint32_t w, std::uint32_t h) {
  state::CapturedMonitor m;
  m.index = 1;
  m.name = "DP-1 \"wide\"";
  m.x = x;
  m.width = w;
  m.height = h;
  m.scale_factor = scale;
  return m;
}

TEST(OverlayGeometry, LogicalPlaceAndSizeFollowTheScale) {
  struct Case {
    float scale;
    double x, w, h;
  } cases[] = {
      {1.5F, 1920, 1920, 1080},   // 2880x1620 at (2880, 0)
      {0.25F, 5760, 5760, 3240},  // below 0.5 counts as 0.5
      {std::numeric_limits<float>::quiet_NaN(), 5760, 5760, 3240},
      {1.0F, 2880, 2880, 1620},
  };
  // Logical values are physical ones divided by the scale: at 1.5, 2880 gives 1920 for both x and
  // width, and 1620 gives 1080; at 0.25 and at NaN the scale is taken as 0.5, giving 5760 and
  // 3240.
  for (const auto& c : cases) {
    auto o = capture::overlay_window_options(record(c.scale, 2880, 2880, 1620));
    EXPECT_DOUBLE_EQ(*o.x, c.x) << c.scale;
    EXPECT_DOUBLE_EQ(*o.y, 0) << c.scale;
    EXPECT_DOUBLE_EQ(o.width, c.w) << c.scale;
    EXPECT_DOUBLE_EQ(o.height, c.h) << c.scale;
  }
  // The window flags do not depend on scale; index 1 shows up in both label and url.
  auto o = capture::overlay_window_options(record(1, 0, 10, 10));
  EXPECT_EQ(o.label, "overlay-1");
  EXPECT_EQ(o.url, "index.html#overlay/1");
  EXPECT_EQ(o.title, "Ekran görüntüsü");
  EXPECT_FALSE(o.visible);
  EXPECT_FALSE(o.decorations);
  EXPECT_FALSE(o.resizable);
  EXPECT_TRUE(o.transparent && o.always_on_top && o.skip_taskbar);
  EXPECT_FALSE(o.focus);  // not the primary monitor
}

TEST(OverlayInfo, JsonKeysInOrderAndNullScale) {
  auto m = record(1.25F, -1280, 1280, 1024);
  m.is_primary = true;
  m.png = {1, 2, 3};
  // Keys come out in a fixed order and the png bytes are left out of the JSON.
  EXPECT_EQ(capture::overlay_info_json(m),
            R"({"index":1,"name":"DP-1 \"wide\"","x":-1280,"y":0,"width":1280,"height":1024,)"
            R"("scaleFactor":1.25,"isPrimary":true})");
  // Non-finite scales are written as null instead of an invalid JSON number.
  for (float bad :
       {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    m.scale_factor = bad;
    EXPECT_NE(capture::overlay_info_json(m).find(R"("scaleFactor":null,)"), std::string::npos);
  }
  m.scale_factor = 1.1F;  // the shortest text of the 32-bit value
  EXPECT_NE(capture::overlay_info_json(m).find(R"("scaleFactor":1.1,)"), std::string::npos);
  // A whole scale keeps its ".0" in the JSON.
  m.scale_factor = 1.0F;
  EXPECT_NE(capture::overlay_info_json(m).find(R"("scaleFactor":1.0,)"), std::string::npos);
}

TEST(CaptureLog, PngSizeIsRoundedDownToKilobytes) {
  auto m = record(1.0F, 0, 1920, 1080);
  m.index = 0;
  m.name = "eDP-1";
  m.is_primary = true;
  // Sizes are divided by 1024 and truncated: 1023 bytes give 0 KB and 3071 give 2 KB.
  const std::pair<std::size_t, const char*> cases[] = {
      {1023, "0 KB"}, {2048, "2 KB"}, {3071, "2 KB"}};
  EXPECT_EQ(capture::capture_log_line(m),
            "capture: monitör 0 'eDP-1' 1920x1080 @(0,0) ölçek 1 birincil true");
  for (auto [size, text] : cases) {
    m.png.assign(size, 0);
    EXPECT_EQ(capture::png_log_line(m), std::string("png: monitör 0 ") + text);
  }
  // A whole scale prints as "1" in the log, while 1.5 keeps its fraction.
  m.scale_factor = 1.5F;
  EXPECT_NE(capture::capture_log_line(m).find("ölçek 1.5 birincil"), std::string::npos);
}

class Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.app.register_state(std::make_shared<state::AppState>());
    fake.app.platform().screen = &screen;
    screen.monitors = {FakeScreen::monitor(7, 0, 64, 32, true),
                       FakeScreen::monitor(9, 64, 32, 32, false)};
  }
  // Dereferences the locked capture_state without a check, so it is only used while the fixture's
  // registered AppState holds that state.
  state::CaptureState& state() {
    return *fake.app.lookup_state<state::AppState>().capture_state.lock();
  }
  testing_support::FakeApp fake;
  FakeScreen screen;
};

// The capture is logged when it is taken, before its PNGs are encoded off the road, so a
// capture cancelled at once still leaves its lines.
TEST_F(Capture, EachMonitorIsLoggedWhenTheCaptureIsTaken) {
  // The process id in the file name keeps separate test processes from sharing one log.
  const auto log_path = std::filesystem::temp_directory_path() /
                        ("zevrik-capture-log-" + std::to_string(::getpid()) + ".log");
  // Removes any file left by an earlier run, so only this capture's lines are searched.
  std::filesystem::remove(log_path);
  base::open_log_file(log_path);
  ASSERT_TRUE(capture::start_capture(fake.app).has_value());
  // Closing right after starting still leaves both monitor lines, since they are written when the
  // capture is taken.
  capture::close_overlays(fake.app);
  std::ifstream in(log_path);
  const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(log.find("capture: monitör 0 "), std::string::npos) << log;
  EXPECT_NE(log.find("capture: monitör 1 "), std::string::npos) << log;
  in.close();  // Windows removes no file that is open
  std::filesystem::remove(log_path);
}

TEST_F(Capture, BuildsHiddenOverlaysOnceAndShowsThemPerCapture) {
  ASSERT_TRUE(capture::start_capture(fake.app).has_value());
  // The second request finds the overlays open, so screen.captures stays at 1 and no window is
  // added.
  ASSERT_TRUE(capture::start_capture(fake.app).has_value());  // overlays open: nothing happens
  EXPECT_EQ(screen.captures, 1);
  ASSERT_EQ(fake.windows.created.size(), 2U);
  EXPECT_EQ(fake.windows.created[0].label, "overlay-0");
  // Only overlay-0, the primary monitor's window, takes focus; both are created hidden.
  EXPECT_TRUE(fake.windows.created[0].focus);
  EXPECT_FALSE(fake.windows.created[0].visible);
  EXPECT_TRUE(fake.windows.created[0].backdrop);
  EXPECT_EQ(fake.windows.created[1].label, "overlay-1");
  EXPECT_FALSE(fake.windows.created[1].focus);
  EXPECT_EQ(fake.windows.pictures.size(), 2U);
  EXPECT_TRUE(state().phase.active());

  // Closing ends the capture and drops its monitors, but keeps both windows open (hidden) and
  // removes their pictures.
  capture::close_overlays(fake.app);
  EXPECT_FALSE(state().phase.active());
  EXPECT_TRUE(state().monitors.empty());
  // Hidden and kept, their pictures gone.
  EXPECT_EQ(fake.windows.open, (std::set<std::string>{"overlay-0", "overlay-1"}));
  EXPECT_TRUE(fake.windows.pictures.empty());
  // The next capture reuses the kept windows: created stays at 2 while captures rises to 2.
  ASSERT_TRUE(capture::start_capture(fake.app).has_value());
  EXPECT_EQ(screen.captures, 2);
  EXPECT_EQ(fake.windows.created.size(), 2U);
  EXPECT_EQ(fake.windows.pictures.size(), 2U);
}

TEST_F(Capture, AKeptOverlayShowsTheNewPictureNeverThePrevious) {
  // Two captures with different red values; the second must not show anything left from the first.
  for (std::uint8_t shade : {0x20, 0xC0}) {
    for (auto& m : screen.monitors) {
      for (std::size_t i = 0; i < m.xrgb.size(); i += 4) {
        m.xrgb[i] = 0x80;  // blue
        m.xrgb[i + 1] = 0x10;
        m.xrgb[i + 2] = shade;  // red
      }
    }
    ASSERT_TRUE(capture::start_capture(fake.app).has_value());
    const auto& picture = *fake.windows.pictures.at("overlay-1");
    ASSERT_EQ(picture.width, 32U);
    ASSERT_EQ(picture.height, 32U);
    // cairo's RGB24: blue, green, red, unused.
    for (std::size_t at : {std::size_t{0}, picture.bgrx.size() / 2, picture.bgrx.size() - 4}) {
      EXPECT_EQ(picture.bgrx[at], 0x80);
      EXPECT_EQ(picture.bgrx[at + 1], 0x10);
      EXPECT_EQ(picture.bgrx[at + 2], shade);
    }
    // Closing between rounds lets the next start_capture take a new picture.
    capture::close_overlays(fake.app);
  }
}

TEST_F(Capture, ANewMonitorLayoutRebuildsTheOverlays) {
  // Builds the windows from the monitor list alone, without capturing and without marking a
  // capture as active.
  capture::prepare_overlays(fake.app);
  EXPECT_EQ(screen.captures, 0);  // built ahead from the monitor list alone
  ASSERT_EQ(fake.windows.created.size(), 2U);
  EXPECT_FALSE(state().phase.active());
  ASSERT_TRUE(capture::start_capture(fake.app).has_value());
  EXPECT_EQ(fake.windows.created.size(), 2U);
  capture::close_overlays(fake.app);

  // Dropping the second monitor changes the layout, so the next capture builds a new overlay-0 (3
  // windows created in all), and overlay-1 is no longer open.
  screen.monitors.pop_back();
  ASSERT_TRUE(capture::start_capture(fake.app).has_value());
  ASSERT_EQ(fake.windows.created.size(), 3U);
  EXPECT_EQ(fake.windows.open, (std::set<std::string>{"overlay-0"}));
  EXPECT_EQ(fake.windows.pictures.count("overlay-0"), 1U);
}

// Building the overlays ahead holds the capture-active flag without a capture: a request
// meanwhile starts nothing then, and is taken once they are built; the overlay events of that
// time end nothing.
TEST_F(Capture, ARequestWhileTheOverlaysAreBuiltAheadCapturesOnceTheyAreBuilt) {
  int requests = 0;
  // Runs on each window creation; the counter lets only the first creation make the request.
  fake.windows.on_create = [&] {
    if (requests++ > 0) return;
    EXPECT_TRUE(capture::start_capture(fake.app).has_value());
    // A cancel that arrives while the overlays are being built ahead must not end anything.
    capture::on_overlay_window_event(fake.app, "overlay-0",
                                     shell::WindowEventKind::CancelRequested);
    EXPECT_EQ(screen.captures, 0);
    EXPECT_TRUE(state().phase.active());
  };
  capture::prepare_overlays(fake.app);
  // The request held back during the build is carried out once, after prepare_overlays finishes.
  EXPECT_EQ(screen.captures, 1);
  EXPECT_EQ(fake.windows.created.size(), 2U);  // the capture used the overlays built ahead
  EXPECT_EQ(fake.windows.pictures.size(), 2U);
  // active covers both building ahead and capturing; by this point the phase is an actual capture.
  EXPECT_TRUE(state().phase.capturing());
  capture::close_overlays(fake.app);
  EXPECT_FALSE(state().phase.active());
}

TEST_F(Capture, APictureThatCannotShowEndsTheCapture) {
  // Showing the picture fails, giving an Other error; the flag is cleared, so the retry after the
  // failure is turned off succeeds.
  fake.windows.fail_backdrop = true;
  auto failed = capture::start_capture(fake.app);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, base::ErrorKind::Other);
  EXPECT_FALSE(state().phase.active());
  fake.windows.fail_backdrop = false;
  EXPECT_TRUE(capture::start_capture(fake.app).has_value());
  EXPECT_EQ(fake.windows.pictures.size(), 2U);
}

TEST_F(Capture, ConcurrentRequestsCaptureOnce) {
  std::vector<std::thread> threads;
  // Four racing requests; each expected result is thrown away, because only the count of captures
  // matters.
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { (void)capture::start_capture(fake.app); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(screen.captures, 1);
  EXPECT_EQ(fake.windows.created.size(), 2U);
}

TEST_F(Capture, FailedCaptureClearsTheFlag) {
  // The enumeration error gives a Capture-kind error. The failed attempt also counts, so the retry
  // makes captures 2.
  screen.error = "X connection lost";
  auto failed = capture::start_capture(fake.app);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, base::ErrorKind::Capture);
  EXPECT_FALSE(state().phase.active());
  screen.error.clear();
  EXPECT_TRUE(capture::start_capture(fake.app).has_value());
  EXPECT_EQ(screen.captures, 2);
}

TEST_F(Capture, NoWindowAtAllLeavesNoStuckCapture) {
  // With window creation failing, the error is Other and the monitors already taken are dropped.
  fake.windows.fail_create = true;
  auto failed = capture::start_capture(fake.app);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, base::ErrorKind::Other);
  EXPECT_FALSE(state().phase.active());
  EXPECT_TRUE(state().monitors.empty());
}

TEST_F(Capture, CloseTouchesOnlyOverlayWindows) {
  // Only "overlay-5" matches the overlay label form; it is hidden, not closed, and "main", "toast"
  // and a bare "overlay" get no calls.
  fake.windows.open = {"main", "toast", "overlay", "overlay-5"};
  capture::close_overlays(fake.app);
  std::vector<std::string> hidden;
  for (const auto& c : fake.windows.calls) {
    if (c.starts_with("hide:") || c.starts_with("close:")) hidden.push_back(c);
  }
  EXPECT_EQ(hidden, (std::vector<std::string>{"hide:overlay-5"}));
}

// The answer, also one given later from another thread (overlay_image waits for its PNG).
shell::Reply run(void (*body)(shell::App&, shell::CommandCall&), shell::App& app,
                 nlohmann::json arg) {
  // The promise is shared so the reply callback can set it even after call is gone.
  auto answer = std::make_shared<std::promise<shell::Reply>>();
  auto reply = answer->get_future();
  {
    shell::CommandCall call("overlay_info", std::move(arg), "overlay-0",
                            [answer](shell::Reply r) { answer->set_value(std::move(r)); });
    body(app, call);
  }
  // Waits at most 10 s, so a reply that never comes fails the test instead of hanging it.
  EXPECT_EQ(reply.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  return reply.get();
}

TEST_F(Capture, OverlayCommandsAnswerFromTheStoredRecords) {
  // The reply for any index without a stored record, and for all indexes before the first capture.
  const auto no_capture = R"({"code":"CAPTURE","message":"Yakalama yok"})";
  EXPECT_EQ(run(capture::overlay_info_command, fake.app, {{"index", 0}}).json, no_capture);
  ASSERT_TRUE(capture::start_capture(fake.app).has_value());
  auto info =
      nlohmann::json::parse(run(capture::overlay_info_command, fake.app, {{"index", 1}}).json);
  EXPECT_EQ(info["x"], 64);
  EXPECT_EQ(info["isPrimary"], false);
  // Index 2 is past the two monitors, so it gets the same no-capture reply.
  EXPECT_EQ(run(capture::overlay_info_command, fake.app, {{"index", 2}}).json, no_capture);
  auto png = run(capture::overlay_image_command, fake.app, {{"index", 0}});
  ASSERT_EQ(png.kind, shell::Reply::Kind::Bytes);
  // Asking twice gives the same bytes; bytes 1 to 3 of a PNG signature read "PNG".
  EXPECT_EQ(png.bytes, run(capture::overlay_image_command, fake.app, {{"index", 0}}).bytes);
  EXPECT_EQ(std::string(png.bytes.begin() + 1, png.bytes.begin() + 4), "PNG");
  EXPECT_EQ(run(capture::overlay_image_command, fake.app, {{"index", 2}}).json, no_capture);
  // A negative index fails the command outright rather than giving the no-capture reply.
  EXPECT_EQ(run(capture::overlay_info_command, fake.app, {{"index", -1}}).kind,
            shell::Reply::Kind::Failure);
  // Cancel answers null even when repeated, and afterwards no record remains.
  EXPECT_EQ(run(capture::overlay_cancel_command, fake.app, nlohmann::json::object()).json, "null");
  EXPECT_EQ(run(capture::overlay_cancel_command, fake.app, nlohmann::json::object()).json, "null");
  EXPECT_EQ(run(capture::overlay_info_command, fake.app, {{"index", 0}}).json, no_capture);
}

}  // namespace
