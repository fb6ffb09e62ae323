// Lines, boxes and pixels into the canvas, and the block operations on raw video addresses.
// Every operation programs the registers it needs at every call; none keeps state.
#pragma once

#include <cstdint>

namespace r47::gfx {

// 8 pixels in plane form: byte k holds plane k, bit 7 the leftmost pixel.
using PlaneCell = std::uint32_t;

inline constexpr std::uint16_t canvas_base = 40000;
inline constexpr std::uint16_t latch_scratch = 65535;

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
