// The panel's pictures and the start-up emblem, constant data painted at build time.
#pragma once

#include <cstdint>

#include "gfx/primitives.h"

namespace r47::gfx {

// Rows of plane cells, one cell for each 8 pixels, rows one after the other.
inline constexpr int dial_width = 160, dial_height = 136;
inline constexpr int button_width = 48, button_height = 49;
inline constexpr int knob_width = 80, knob_height = 29;

// The selector dial face with its five position marks and pictograms, on the bezel grey.
extern const PlaneCell dial_picture[dial_height * dial_width / 8];
// F1 released, F1 pressed, F2 released, ... F4 pressed.
extern const PlaneCell button_pictures[8][button_height * button_width / 8];
// The upper part of the knob with its pointer at positions 0 (far left) to 4 (far right).
extern const PlaneCell selector_pictures[5][knob_height * knob_width / 8];

// A one-colour bitmap: width in bytes, height in rows, colour, then the rows top to bottom,
// bit 7 of a byte leftmost; set bits are drawn, clear bits leave the canvas alone.
inline constexpr int splash_width_bytes = 20, splash_height = 160;
extern const std::uint8_t splash_bitmap[3 + splash_width_bytes * splash_height];

}  // namespace r47::gfx
