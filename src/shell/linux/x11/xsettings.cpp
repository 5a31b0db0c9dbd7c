/*
 * Parses the XSETTINGS byte layout to find one integer setting, and turns that or a GDK_SCALE text
 * into a window scale. Reader walks the byte span with a cursor, reading unsigned fields in the
 * data's own byte order and strings padded to four bytes. Any overrun gives none instead of
 * reading past the end. xsettings_int drives it entry by entry, stepping over entries of other
 * types until the named integer turns up.
 */
#include "shell/linux/x11/xsettings.hpp"

#include <cstdlib>

namespace shell::linux_backend {
namespace {

class Reader {
 public:
  Reader(std::span<const std::uint8_t> data, bool msb_first) : data_(data), msb_(msb_first) {}

  bool skip(std::size_t n) {
    // Compares against what is left rather than pos_ + n, so a huge n cannot wrap; pos_ never
    // passes the end.
    if (n > data_.size() - pos_) return false;
    pos_ += n;
    return true;
  }
  std::optional<std::uint32_t> card(unsigned bytes) {
    if (bytes > data_.size() - pos_) return std::nullopt;
    std::uint32_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) {
      // With msb_ the bytes are taken in order, otherwise from the last: bytes 01 02 read as
      // 0x0102 or 0x0201.
      const std::uint32_t b = data_[pos_ + (msb_ ? i : bytes - 1 - i)];
      v = (v << 8) | b;
    }
    pos_ += bytes;
    return v;
  }
  std::optional<std::string_view> text(std::size_t n) {
    if (n > data_.size() - pos_) return std::nullopt;
    std::string_view s(reinterpret_cast<const char*>(data_.data() + pos_), n);
    pos_ += n;
    // A 5-byte string skips 3 more bytes, a 4-byte one none.
    if (!skip((4 - n % 4) % 4)) return std::nullopt;
    return s;
  }

 private:
  std::span<const std::uint8_t> data_;
  bool msb_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<std::int32_t> xsettings_int(std::span<const std::uint8_t> data,
                                          std::string_view name) {
  // The first byte is the byte order, 1 meaning most significant first; any other value above 0 is
  // rejected.
  if (data.size() < 12 || data[0] > 1) return std::nullopt;
  Reader r(data, data[0] == 1);
  r.skip(8);  // byte order, padding, serial
  const auto count = r.card(4);
  if (!count) return std::nullopt;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto type = r.card(1);
    if (!type || !r.skip(1)) return std::nullopt;
    const auto name_len = r.card(2);
    if (!name_len) return std::nullopt;
    const auto setting = r.text(*name_len);
    if (!setting || !r.skip(4)) return std::nullopt;  // last-change serial
    // An unknown type ends the walk, since its size and so the next entry's start cannot be known.
    switch (*type) {
      case 0: {
        const auto value = r.card(4);
        if (!value) return std::nullopt;
        // The first integer entry with this name wins; later ones are never reached.
        if (*setting == name) return static_cast<std::int32_t>(*value);
        break;
      }
      case 1: {
        const auto len = r.card(4);
        if (!len || !r.text(*len)) return std::nullopt;
        break;
      }
      case 2:
        if (!r.skip(8)) return std::nullopt;
        break;
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

int gdk_window_scale(const char* gdk_scale_env, std::optional<std::int32_t> xsettings_scale) {
  if (gdk_scale_env != nullptr) {
    // GDK reads it with atol and treats 0 as 1.
    const long v = std::atol(gdk_scale_env);
    // "2" gives 2; "0", "-3" or "abc" give 1.
    return v >= 1 ? static_cast<int>(v) : 1;
  }
  if (xsettings_scale && *xsettings_scale >= 1) return *xsettings_scale;
  return 1;
}

}  // namespace shell::linux_backend
