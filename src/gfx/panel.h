// The panel picture around the canvas: bezel, window, soft-key buttons, selector dial; the
// canvas-wide operations that go with it.
#pragma once

#include <cstdint>

namespace r47::gfx {

// Values last drawn for F1, F2, F3, F4 and the selector; 0xFFFF means "not drawn yet".
extern std::uint16_t last_indicator_state[5];

// 0 on success; non-zero when the cell banks cannot be had (nothing else was done then).
int panel_start();
void panel_stop();
// Keys 0 (released) or 1 (pressed), selector 0-4; only pictures whose value changed are drawn.
void update_panel_indicators(std::uint16_t f1, std::uint16_t f2, std::uint16_t f3, std::uint16_t f4,
                             std::uint16_t selector);
void copy_canvas_to_screen();
void clear_canvas(std::uint8_t colour);
// The set bits of a one-colour bitmap (gfx/pictures.h) onto the canvas at x = 8 * column.
void draw_mono_bitmap(std::uint8_t column, std::uint8_t y, const std::uint8_t* bitmap);

void panel_power_on();

}  // namespace r47::gfx
