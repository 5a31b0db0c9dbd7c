/*
 * Checks that edid_product_name pulls the monitor name out of a hand-built 128-byte base block.
 * Only the name descriptor counts, and an empty one is passed over for a later one. The text ends
 * at the line feed, surrounding spaces are trimmed and bytes outside plain text are dropped. A
 * wrong header or a block one byte short gives an empty name.
 */
#include "shell/linux/x11/edid.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

using Block = std::array<std::uint8_t, 128>;

// A base block with a detailed timing first, then the given display descriptors.
Block edid(std::initializer_list<std::pair<std::uint8_t, std::string>> descriptors) {
  Block b{};
  const std::uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::memcpy(b.data(), header, 8);
  b[54] = 0x3A;  // a pixel clock: this descriptor is a timing, not text
  b[55] = 0x02;
  // Display descriptors sit at 72, 90 and 108, 18 bytes apart, with the tag at +3 and 13
  // space-padded text bytes at +5; a fourth would run past the block.
  std::size_t offset = 72;
  for (const auto& [tag, text] : descriptors) {
    b[offset + 3] = tag;
    std::memset(&b[offset + 5], 0x20, 13);
    std::memcpy(&b[offset + 5], text.data(), std::min<std::size_t>(text.size(), 13));
    offset += 18;
  }
  return b;
}

TEST(EdidProductName, ReadsTheNameDescriptor) {
  struct Case {
    Block block;
    std::string want;
  };
  Block bad_header = edid({{0xFC, "DELL U2720Q\n"}});
  bad_header[0] = 0x01;
  Block high_bytes = edid({{0xFC, "Caf\xE9 \x01Screen\n"}});
  const Case cases[] = {
      {edid({{0xFF, "CN0123456\n"}, {0xFC, "DELL U2720Q\n"}, {0xFD, "\x38\x4c"}}), "DELL U2720Q"},
      {edid({{0xFC, "ABCDEFGHIJKLM"}}), "ABCDEFGHIJKLM"},  // all 13 bytes, no line feed
      {edid({{0xFC, "  LG TV  \n"}}), "LG TV"},
      {edid({{0xFC, "\n"}, {0xFC, "Second\n"}}), "Second"},
      {high_bytes, "Caf Screen"},
      {edid({{0xFF, "SERIAL\n"}, {0xFE, "text\n"}}), ""},
      {bad_header, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::linux_backend::edid_product_name(c.block), c.want);
  const Block good = edid({{0xFC, "DELL U2720Q\n"}});
  EXPECT_EQ(shell::linux_backend::edid_product_name(std::span(good.data(), 127)), "");
}

}  // namespace
