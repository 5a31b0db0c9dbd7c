#pragma once
// The row work of the PNG writer: pixel layout and the per-row filters.
#include <cstddef>
#include <cstdint>

namespace base {

// One row of native 0xXXRRGGBB words to opaque R, G, B, A bytes, with whole-word loads and
// stores so the loop vectorises.
void xrgb_row_to_rgba(const std::uint8_t* src, std::size_t pixels, std::uint8_t* dst);

// Writes the filter type byte and the n bytes of the RGBA row cur (prev: the row above, zeros
// for the first) filtered with the cheapest filter; ties go to the simpler filter, as in libpng.
void filter_row(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                std::uint8_t* out);

}  // namespace base
