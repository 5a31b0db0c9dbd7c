/*
 * Tests xsettings_int, which finds an integer setting by name in raw _XSETTINGS_SETTINGS bytes,
 * and gdk_window_scale, which picks a window scale from a GDK_SCALE text and an optional XSETTINGS
 * value. Blob builds those bytes in either byte order. Each setting it adds also updates the count
 * in the header, so the same lookups run against LSB and MSB data, and every prefix of a blob
 * serves as truncated input.
 */
#include "shell/linux/x11/xsettings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An _XSETTINGS_SETTINGS property as a settings manager writes it.
class Blob {
 public:
  explicit Blob(bool msb) : msb_(msb) {
    // Byte 0 holds the order, 1 for MSB and 0 for LSB, then three pad bytes; the serial follows,
    // and the count sits at bytes 8 to 11.
    bytes_ = {static_cast<std::uint8_t>(msb ? 1 : 0), 0, 0, 0};
    card(4, 42);  // serial
    card(4, 0);   // count, filled in as settings are added
  }
  Blob& integer(const std::string& name, std::int32_t v) {
    head(0, name);
    // Negative values go out as their two's complement bits.
    card(4, static_cast<std::uint32_t>(v));
    return *this;
  }
  Blob& text(const std::string& name, const std::string& v) {
    head(1, name);
    card(4, static_cast<std::uint32_t>(v.size()));
    padded(v);
    return *this;
  }
  Blob& colour(const std::string& name) {
    head(2, name);
    // Four 16-bit channels, all 0xFFFF; a lookup must step over this entry by its size.
    for (int i = 0; i < 4; ++i) card(2, 0xFFFF);
    return *this;
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  void card(unsigned n, std::uint32_t v) {
    for (unsigned i = 0; i < n; ++i) {
      // Writes the low n bytes of v in the blob's order: card(2, 0x0102) gives 01 02 for MSB and
      // 02 01 for LSB.
      const unsigned shift = msb_ ? 8 * (n - 1 - i) : 8 * i;
      bytes_.push_back(static_cast<std::uint8_t>(v >> shift));
    }
  }
  void padded(const std::string& s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    bytes_.resize(bytes_.size() + (4 - s.size() % 4) % 4, 0);
  }
  void head(std::uint8_t type, const std::string& name) {
    bytes_.push_back(type);
    bytes_.push_back(0);
    card(2, static_cast<std::uint32_t>(name.size()));
    padded(name);
    card(4, 7);  // last-change serial
    ++count_;
    // Rewrites the count in place after each setting, so the bytes are a complete property at
    // every step.
    for (unsigned i = 0; i < 4; ++i) {
      const unsigned shift = msb_ ? 8 * (3 - i) : 8 * i;
      bytes_[8 + i] = static_cast<std::uint8_t>(count_ >> shift);
    }
  }
  bool msb_;
  std::uint32_t count_ = 0;
  std::vector<std::uint8_t> bytes_;
};

TEST(XsettingsInt, FindsTheIntegerAmongOtherSettings) {
  for (bool msb : {false, true}) {
    Blob blob(msb);
    blob.text("Net/ThemeName", "Adwaita")
        .colour("Gtk/Color")
        .integer("Gdk/WindowScalingFactor", 2)
        .integer("Xft/DPI", 98304);
    EXPECT_EQ(shell::linux_backend::xsettings_int(blob.bytes(), "Gdk/WindowScalingFactor"), 2)
        << msb;
    EXPECT_EQ(shell::linux_backend::xsettings_int(blob.bytes(), "Xft/DPI"), 98304) << msb;
    EXPECT_EQ(shell::linux_backend::xsettings_int(blob.bytes(), "Net/ThemeName"), std::nullopt)
        << msb;
    EXPECT_EQ(shell::linux_backend::xsettings_int(blob.bytes(), "Gdk/Missing"), std::nullopt)
        << msb;
  }
}

TEST(XsettingsInt, MalformedDataGivesNothing) {
  Blob blob(false);
  blob.text("Net/ThemeName", "Adwaita").integer("Gdk/WindowScalingFactor", 2);
  const auto& full = blob.bytes();
  // Every strict prefix must give nothing, down to cut 0 with no header at all.
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    EXPECT_EQ(
        shell::linux_backend::xsettings_int(std::span(full.data(), cut), "Gdk/WindowScalingFactor"),
        std::nullopt)
        << cut;
  }
  auto bad_order = full;
  // 7 is neither order value, so the whole property must be refused.
  bad_order[0] = 7;
  EXPECT_EQ(shell::linux_backend::xsettings_int(bad_order, "Gdk/WindowScalingFactor"),
            std::nullopt);
}

TEST(GdkWindowScale, EnvironmentFirstThenXsettingsThenOne) {
  struct Case {
    const char* env;
    std::optional<std::int32_t> xsettings;
    int want;
  };
  // A positive GDK_SCALE wins. A set but invalid one, "0" or "abc", gives 1 without using
  // XSETTINGS. Unset, a positive XSETTINGS value is used, and 0 or none gives 1.
  const Case cases[] = {{"2", std::nullopt, 2},
                        {"1", 3, 1},
                        {"0", 2, 1},
                        {"abc", 2, 1},
                        {nullptr, 3, 3},
                        {nullptr, 0, 1},
                        {nullptr, std::nullopt, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(shell::linux_backend::gdk_window_scale(c.env, c.xsettings), c.want)
        << (c.env ? c.env : "unset");
  }
}

}  // namespace
