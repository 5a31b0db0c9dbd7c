/*
 * Checks build_app_config against fixed expectations: identity and package, the single main
 * window, the content security policy, the updater section, both window icons and the build
 * settings. It also reads the page's package files from ZEVRIK_WEB_DIR. from_base64 decodes
 * standard base64 with libsodium, so the updater key can be unpacked in two steps, first the key
 * file and then the key line inside it.
 */
#include "config/app_config.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/app_version.hpp"
#include "config/large_window_icon.hpp"

namespace config {
namespace {

// The output is sized to the input length, which always suffices. With no characters to ignore and
// no end pointer, any non-base64 character makes the result empty.
std::vector<unsigned char> from_base64(const std::string& text) {
  std::vector<unsigned char> out(text.size());
  std::size_t size = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &size, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return {};
  }
  out.resize(size);
  return out;
}

TEST(AppConfig, Identity) {
  auto c = build_app_config();
  EXPECT_EQ(c.identity.product_name, "zevrik");
  EXPECT_EQ(c.identity.version, base::kAppVersion);
  EXPECT_EQ(c.identity.identifier, "com.zevrik.desktop");
  EXPECT_EQ(c.package.name, "zevrik");
  // The package version is the same major, minor and patch constants that make up the program
  // version.
  EXPECT_EQ(c.package.version, (SemanticVersion{base::kAppVersionMajor, base::kAppVersionMinor,
                                                base::kAppVersionPatch}));
  EXPECT_TRUE(c.package.authors.empty());
  EXPECT_EQ(c.package.description, "zevrik ekran görüntüsü uygulaması");
  EXPECT_EQ(c.package.package_name, "zevrik-desktop");
}

// The page is never published on its own: its package names no version that could drift from
// the program's (CMake's project VERSION is the one to change), and if one comes back it agrees.
TEST(AppConfig, ThePagePackageHasNoVersionOfItsOwn) {
  for (const char* name : {"package.json", "package-lock.json"}) {
    std::ifstream in(std::string(ZEVRIK_WEB_DIR) + "/" + name);
    ASSERT_TRUE(in) << name;
    // With exceptions turned off, bad JSON gives a discarded value rather than a throw, and the
    // is_object check catches it.
    const auto package = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(package.is_object()) << name;
    // A missing version passes; one that is present has to equal the program's version.
    if (package.contains("version")) {
      EXPECT_EQ(package["version"], base::kAppVersion) << name;
    }
  }
}

TEST(AppConfig, OneHiddenCentredMainWindow) {
  auto c = build_app_config();
  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html#main");
  EXPECT_EQ(w.title, "zevrik");
  EXPECT_EQ(w.inner_size, (LogicalSize{760, 540}));
  EXPECT_EQ(w.min_inner_size, (LogicalSize{560, 400}));
  EXPECT_FALSE(w.max_inner_size);
  EXPECT_FALSE(w.position);
  EXPECT_TRUE(w.center);
  EXPECT_FALSE(w.visible);
  EXPECT_TRUE(w.create);
  // Every listed flag must be on, and every flag in the next list off.
  for (bool on : {w.resizable, w.maximizable, w.minimizable, w.closable, w.decorations, w.shadow,
                  w.focus, w.focusable, w.drag_drop}) {
    EXPECT_TRUE(on);
  }
  for (bool off : {w.fullscreen, w.maximized, w.transparent, w.always_on_top, w.always_on_bottom,
                   w.visible_on_all_workspaces, w.content_protected, w.skip_taskbar}) {
    EXPECT_FALSE(off);
  }
  EXPECT_FALSE(w.theme);
  EXPECT_FALSE(w.background_rgba);
}

TEST(AppConfig, ContentSecurityPolicyEndsWithTheCommandChannel) {
  auto c = build_app_config();
  EXPECT_EQ(c.content_security_policy,
            "default-src 'self'; img-src 'self' blob: data: https:; style-src 'self' "
            "'unsafe-inline'; connect-src 'self' ipc: ipc://localhost");
  // The length is pinned at 128, so even a one-character change to the policy shows.
  EXPECT_EQ(c.content_security_policy.size(), 128u);
}

TEST(AppConfig, UpdaterEndpointAndKey) {
  auto u = build_app_config().updater;
  ASSERT_TRUE(u.is_object());
  EXPECT_EQ(u.size(), 2u);
  ASSERT_TRUE(u["endpoints"].is_array());
  ASSERT_EQ(u["endpoints"].size(), 1u);
  auto endpoint = u["endpoints"][0].get<std::string>();
  // Only the shape of the endpoint is checked: 33 characters, https, a latest.json file, and no
  // query or template braces.
  EXPECT_EQ(endpoint.size(), 33u);
  EXPECT_TRUE(endpoint.starts_with("https://"));
  EXPECT_TRUE(endpoint.ends_with("/latest.json"));
  EXPECT_EQ(endpoint.find_first_of("?{}"), std::string::npos);

  auto pubkey = u["pubkey"].get<std::string>();
  EXPECT_EQ(pubkey.size(), 152u);
  auto file = from_base64(pubkey);
  std::string text(file.begin(), file.end());
  // The decoded key file has exactly two lines, each ending in a newline.
  ASSERT_EQ(std::ranges::count(text, '\n'), 2) << text;
  EXPECT_TRUE(text.ends_with('\n'));
  auto comment = text.substr(0, text.find('\n'));
  // The second line without its final newline: for a comment of length c, it starts at c + 1 and
  // is size - c - 2 long.
  auto key_line = text.substr(comment.size() + 1, text.size() - comment.size() - 2);
  EXPECT_TRUE(comment.starts_with("untrusted comment: "));
  // A minisign key line: "Ed", an 8-byte key id and a 32-byte Ed25519 key.
  auto key = from_base64(key_line);
  // 2 + 8 + 32 = 42 bytes.
  ASSERT_EQ(key.size(), 42u) << key_line;
  EXPECT_EQ(key[0], 'E');
  EXPECT_EQ(key[1], 'd');
}

TEST(AppConfig, DefaultWindowIconIsAVisibleBlueAndWhite32x32Picture) {
  auto icon = build_app_config().default_window_icon;
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  // 32 * 32 pixels * 4 bytes = 4096.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  int opaque = 0, white = 0, blue = 0;
  for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
    auto r = icon.rgba[i], g = icon.rgba[i + 1], b = icon.rgba[i + 2], a = icon.rgba[i + 3];
    // Pixels with alpha under 250 are skipped, so soft edges count toward no colour.
    if (a < 250) continue;
    ++opaque;
    if (r > 240 && g > 240 && b > 240) ++white;
    if (b > 200 && r < 80) ++blue;
  }
  EXPECT_GT(opaque, 600);
  EXPECT_GT(white, 60);
  EXPECT_GT(blue, 300);
  // Rounded corners: the corner pixel is transparent.
  EXPECT_EQ(icon.rgba[3], 0);
}

// The tray's larger picture is generated from the icon set; a redrawn set needs it generated again.
TEST(AppConfig, LargeWindowIconIsTheIconSets128x128File) {
  std::ifstream file(ZEVRIK_ICONS_DIR "/128x128.png", std::ios::binary);
  ASSERT_TRUE(file);
  // The whole file is compared byte for byte with the embedded copy.
  const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(file), {}};
  EXPECT_TRUE(std::ranges::equal(png, kLargeWindowIconPng))
      << "run tools/make_icons.sh after changing icons/";
}

TEST(AppConfig, BuildSettings) {
  auto b = build_app_config().build;
  EXPECT_EQ(b.frontend_dist, "../dist");
  EXPECT_EQ(b.dev_url, "http://localhost:1420/");
  EXPECT_EQ(b.icon_files, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                    "icons/128x128@2x.png", "icons/icon.icns",
                                                    "icons/icon.ico"}));
}

}  // namespace
}  // namespace config
