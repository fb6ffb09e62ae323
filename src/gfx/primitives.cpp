#include "gfx/primitives.h"

namespace r47::gfx {

void put_pixel(std::int16_t, std::uint8_t, std::uint8_t) {}
void draw_hline(std::int16_t, std::int16_t, std::uint8_t, std::uint8_t) {}
void draw_vline(std::int16_t, std::uint8_t, std::uint8_t, std::uint8_t) {}
void draw_dotted_vline(std::int16_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) {}
void fill_box(std::int16_t, std::uint8_t, std::int16_t, std::uint8_t, std::uint8_t) {}
std::uint8_t get_screen_pixel(std::int16_t, std::int16_t) { return 0; }
PlaneCell read_cell_planes(std::uint16_t) { return 0; }
void write_cell_planes(std::uint16_t, PlaneCell) {}
void copy_canvas_block(std::uint16_t, std::uint16_t) {}

}  // namespace r47::gfx
