// Lines, boxes and pixels into the canvas, and the block operations on raw video addresses.
// Every operation programs the registers it needs at every call; none keeps state.
#pragma once

#include <array>
#include <cstdint>

namespace r47::gfx {

// 8 pixels in plane form: byte k holds plane k, bit 7 the leftmost pixel.
using PlaneCell = std::uint32_t;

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
void draw_hline(std::int16_t x1, std::int16_t x2, std::uint8_t y, std::uint8_t colour);
void draw_vline(std::int16_t x, std::uint8_t y1, std::uint8_t y2, std::uint8_t colour);
void draw_dotted_vline(std::int16_t x, std::uint8_t y1, std::uint8_t y2, std::uint8_t colour,
                       std::uint8_t phase);
void fill_box(std::int16_t x1, std::uint8_t y1, std::int16_t x2, std::uint8_t y2,
              std::uint8_t colour);
std::uint8_t get_screen_pixel(std::int16_t x, std::int16_t y);
PlaneCell read_cell_planes(std::uint16_t address);
void write_cell_planes(std::uint16_t address, PlaneCell cell);
void copy_canvas_block(std::uint16_t destination, std::uint16_t source);

}  // namespace r47::gfx
