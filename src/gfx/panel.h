// The panel picture around the canvas: bezel, window, soft-key buttons, selector dial.
#pragma once

#include <cstdint>

namespace r47::gfx {

// 0 on success; non-zero when the cell banks cannot be had (nothing else was done then).
int panel_start();
void panel_stop();
void update_panel_indicators(std::uint16_t f1, std::uint16_t f2, std::uint16_t f3,
                             std::uint16_t f4, std::uint16_t selector);
void copy_canvas_to_screen();

}  // namespace r47::gfx
