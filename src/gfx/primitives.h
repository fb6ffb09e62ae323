// Lines, boxes and pixels into the canvas, and the block operations on raw video addresses.
// Every operation programs the registers it needs at every call; none keeps state.
#pragma once

#include <array>
#include <cstdint>

#include "gfx/vga_registers.h"

namespace r47::gfx {

// 8 pixels in plane form: byte k holds plane k, bit 7 the leftmost pixel.
using PlaneCell = std::uint32_t;

// While set, the canvas operations below (and the text, canvas clear and canvas copy built on
// them) draw nothing: they program no register and touch no video memory, but return what they
// would. The screens then run for what they keep besides their pixels (captions, list
// positions, value lines, the header record), and their picture is drawn later, once, when it
// will be seen. The panel's own pictures (bezel, keys, selector) are never held.
extern bool pixels_held;

inline constexpr std::uint16_t canvas_base = 40000;
inline constexpr std::uint16_t latch_scratch = 65535;
inline constexpr std::uint16_t row_pitch = 80;

// The partial byte of a horizontal run: for a run of c pixels (1-8) starting at bit position
// s (0-7, 0 = leftmost), the pixels it covers within the byte and how many they are.
struct EdgeMask {
    std::uint8_t mask;
    std::uint8_t pixels;
};

constexpr std::array<std::array<EdgeMask, 8>, 8> make_edge_masks() {
    std::array<std::array<EdgeMask, 8>, 8> t{};
    for (int c = 1; c <= 8; ++c)
        for (int s = 0; s < 8; ++s) {
            auto left = static_cast<std::uint8_t>(0xFF << (8 - c));
            t[c - 1][s].mask = static_cast<std::uint8_t>(left >> s);
            t[c - 1][s].pixels = static_cast<std::uint8_t>(c < 8 - s ? c : 8 - s);
        }
    return t;
}
// Indexed [c - 1][s].
inline constexpr auto edge_masks = make_edge_masks();

// Video address of canvas pixel (x, y); x may lie left of the canvas (arithmetic shift).
constexpr std::uint16_t canvas_address(std::int16_t x, std::uint8_t y) {
    return static_cast<std::uint16_t>(canvas_base + row_pitch * y + (x >> 3));
}

void put_pixel(std::int16_t x, std::uint8_t y, std::uint8_t colour);
// A monochrome bitmap of width bytes by height rows, bit 7 the leftmost pixel, from the canvas
// byte at column, row y on: the set bits take the colour, the others keep what is there. A
// byte at a time with the bit mask set, as the VGA was built for.
void draw_mono_bits(std::uint8_t column, std::uint8_t y, const std::uint8_t* bits, int width,
                    int height, std::uint8_t colour);
void draw_hline(std::int16_t x1, std::int16_t x2, std::uint8_t y, std::uint8_t colour);
void draw_vline(std::int16_t x, std::uint8_t y1, std::uint8_t y2, std::uint8_t colour);
void draw_dotted_vline(std::int16_t x, std::uint8_t y1, std::uint8_t y2, std::uint8_t colour,
                       std::uint8_t phase);
void fill_box(std::int16_t x1, std::uint8_t y1, std::int16_t x2, std::uint8_t y2,
              std::uint8_t colour);
std::uint8_t get_screen_pixel(std::int16_t x, std::int16_t y);
PlaneCell read_cell_planes(std::uint16_t address);
void copy_canvas_block(std::uint16_t destination, std::uint16_t source);

// Inline because clearing the canvas calls it for each of its 9,600 cells on every pass: seeing
// the whole register sequence in the loop, the compiler keeps the VGA model's bookkeeping
// (register file, latches, counters) in registers and stores it once, while the planes, the
// registers and the counts come out exactly as if each port write had been made in turn.
[[gnu::always_inline]] inline void write_cell_planes(std::uint16_t address, PlaneCell cell) {
    set_map_mask(0x0F);
    set_graphics(miscellaneous_index, 0x01);
    set_graphics(mode_index, 0x03);
    set_graphics(function_index, 0x00);
    set_graphics(bit_mask_index, 0xFF);
    set_graphics(set_reset_index, 0x00);
    set_graphics(enable_set_reset_index, 0x0F);
    // Clear the scratch byte and latch it: every latch plane now holds 0.
    platform::video_read(latch_scratch);
    platform::video_write(latch_scratch, 0xFF);
    platform::video_read(latch_scratch);
    // In write mode 3 the byte written picks the pixels that take set/reset (1); the others keep
    // the latched 0, so plane k of the scratch byte becomes byte k of the cell.
    set_graphics(set_reset_index, 0x0F);
    for (int k = 0; k < 4; ++k) {
        set_map_mask(static_cast<std::uint8_t>(1u << k));
        platform::video_write(latch_scratch, static_cast<std::uint8_t>(cell >> (8 * k)));
    }
    // Latch the staged cell and store all four planes at once.
    set_map_mask(0x0F);
    set_graphics(mode_index, 0x01);
    platform::video_read(latch_scratch);
    platform::video_write(address, 0xFF);
}

}  // namespace r47::gfx
