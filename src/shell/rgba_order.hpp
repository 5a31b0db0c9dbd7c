#pragma once
// The byte orders of 32-bit pixels that the platforms hand over or take. The sources here are
// RGBA in memory (R, G, B, A byte by byte, whatever a format calls it by its words); screen
// pictures and most system bitmaps want B, G, R first.
#include <cstddef>
#include <cstdint>

namespace shell {

// pixels RGBA pixels from src to dst as BGRA: red and blue swapped, alpha kept.
void rgba_to_bgra(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels);

// The same, alpha made opaque: the BGRX order of the captured screens (cairo's RGB24).
void rgba_to_bgrx(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels);

}  // namespace shell
