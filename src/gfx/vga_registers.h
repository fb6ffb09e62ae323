// The sequencer and graphics controller registers the drawing code programs, each written as
// one 16-bit OUT: index in the low byte, value in the high byte.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace r47::gfx {

inline constexpr std::uint16_t sequencer_port = 0x3C4;
inline constexpr std::uint16_t graphics_port = 0x3CE;

inline constexpr std::uint8_t map_mask_index = 2;   // sequencer
inline constexpr std::uint8_t set_reset_index = 0;  // graphics controller from here on
inline constexpr std::uint8_t enable_set_reset_index = 1;
inline constexpr std::uint8_t function_index = 3;
inline constexpr std::uint8_t read_map_index = 4;
inline constexpr std::uint8_t mode_index = 5;
inline constexpr std::uint8_t miscellaneous_index = 6;
inline constexpr std::uint8_t bit_mask_index = 8;

[[gnu::always_inline]] inline void set_map_mask(std::uint8_t planes) {
    platform::out16(sequencer_port, static_cast<std::uint16_t>(map_mask_index | (planes << 8)));
}

[[gnu::always_inline]] inline void set_graphics(std::uint8_t index, std::uint8_t value) {
    platform::out16(graphics_port, static_cast<std::uint16_t>(index | (value << 8)));
}

// Write mode 0 with set/reset on every plane: a byte written changes the pixels chosen by the
// bit mask to the colour, the rest come back from the latches. The caller sets the bit mask.
[[gnu::always_inline]] inline void solid_write_setup(std::uint8_t colour) {
    set_map_mask(0x0F);
    set_graphics(miscellaneous_index, 0x01);
    set_graphics(mode_index, 0x00);
    set_graphics(set_reset_index, colour & 0x0F);
    set_graphics(function_index, 0x00);
    set_graphics(enable_set_reset_index, 0x0F);
}

}  // namespace r47::gfx
