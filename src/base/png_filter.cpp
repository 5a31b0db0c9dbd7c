/*
 * Picks a PNG filter for each RGBA row and writes the filter type byte followed by the filtered
 * row; it also turns native xrgb words into RGBA bytes. filter_row scores all five filters with
 * filtered_cost, then runs only the winner through apply_filter. Both use the same residual
 * lambdas, so the score and the bytes written always agree. prev must hold the row above before
 * filtering, not its filtered bytes.
 */
#include "base/png_filter.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace base {

void xrgb_row_to_rgba(const std::uint8_t* src, std::size_t pixels, std::uint8_t* dst) {
  for (std::size_t x = 0; x < pixels; ++x) {
    std::uint32_t v;
    std::memcpy(&v, src + x * 4, 4);
    // On little-endian the word's bytes in memory are B, G, R, X. For example, v = 0x00112233
    // becomes 0xFF332211, which is stored as 11 22 33 FF.
    const std::uint32_t rgba =
        std::endian::native == std::endian::little
            ? 0xFF000000U | (v & 0xFF00U) | ((v >> 16) & 0xFFU) | ((v & 0xFFU) << 16)
            : (v << 8) | 0xFFU;
    std::memcpy(dst + x * 4, &rgba, 4);
  }
}

namespace {

// libpng's measure of a filtered row: the bytes read as signed, summed by magnitude.
inline std::uint32_t cost(std::uint8_t v) { return v < 128 ? v : 256U - v; }

inline std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  // With p = a + b - c, these are the distances |p - a|, |p - b| and |p - c|. The comparison order
  // breaks ties toward a, then b.
  const int pa = std::abs(int{b} - int{c});
  const int pb = std::abs(int{a} - int{c});
  const int pc = std::abs(int{a} + int{b} - 2 * int{c});
  return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// Each row: the first pixel (no left neighbour) and the rest, as tight loops the compiler
// vectorises. Sums are kept per block so they fit 32 bits for any width.
template <typename Residual>
std::uint64_t filtered_cost(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                            Residual residual) {
  std::uint64_t total = 0;
  // The first pixel's four bytes have no left neighbour, so a and c count as zero. This assumes n
  // is at least 4.
  for (std::size_t i = 0; i < 4; ++i) total += cost(residual(cur[i], 0, prev[i], 0));
  // Each byte costs at most 128, so a 2^20-byte block sums to at most 2^27 and cannot overflow the
  // 32-bit sum.
  constexpr std::size_t kBlock = 1 << 20;
  for (std::size_t start = 4; start < n; start += kBlock) {
    const std::size_t end = std::min(n, start + kBlock);
    std::uint32_t sum = 0;
    for (std::size_t i = start; i < end; ++i)
      sum += cost(residual(cur[i], cur[i - 4], prev[i], prev[i - 4]));
    total += sum;
  }
  return total;
}

template <typename Residual>
void apply_filter(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                  std::uint8_t* out, Residual residual) {
  for (std::size_t i = 0; i < 4; ++i) out[i] = residual(cur[i], 0, prev[i], 0);
  for (std::size_t i = 4; i < n; ++i) out[i] = residual(cur[i], cur[i - 4], prev[i], prev[i - 4]);
}

// x is the byte, a the one a pixel to the left, b the one above, c above-left.
constexpr auto kNone = [](std::uint8_t x, std::uint8_t, std::uint8_t, std::uint8_t) { return x; };
constexpr auto kSub = [](std::uint8_t x, std::uint8_t a, std::uint8_t, std::uint8_t) {
  return static_cast<std::uint8_t>(x - a);
};
constexpr auto kUp = [](std::uint8_t x, std::uint8_t, std::uint8_t b, std::uint8_t) {
  return static_cast<std::uint8_t>(x - b);
};
constexpr auto kAverage = [](std::uint8_t x, std::uint8_t a, std::uint8_t b, std::uint8_t) {
  // Widened before adding, so 255 + 255 gives 510, which halves to 255 with no wrap.
  return static_cast<std::uint8_t>(x - ((unsigned{a} + b) >> 1));
};
constexpr auto kPaeth = [](std::uint8_t x, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  return static_cast<std::uint8_t>(x - paeth(a, b, c));
};

}  // namespace

void filter_row(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                std::uint8_t* out) {
  const std::uint64_t costs[5] = {
      filtered_cost(cur, prev, n, kNone), filtered_cost(cur, prev, n, kSub),
      filtered_cost(cur, prev, n, kUp), filtered_cost(cur, prev, n, kAverage),
      filtered_cost(cur, prev, n, kPaeth)};
  // min_element returns the first of equal minimums, so a tie picks the lower filter number.
  const auto best = static_cast<std::uint8_t>(std::min_element(costs, costs + 5) - costs);
  out[0] = best;
  switch (best) {
    case 0:
      std::memcpy(out + 1, cur, n);
      break;
    case 1:
      apply_filter(cur, prev, n, out + 1, kSub);
      break;
    case 2:
      apply_filter(cur, prev, n, out + 1, kUp);
      break;
    case 3:
      apply_filter(cur, prev, n, out + 1, kAverage);
      break;
    default:
      apply_filter(cur, prev, n, out + 1, kPaeth);
      break;
  }
}

}  // namespace base
