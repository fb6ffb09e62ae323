// Where the panel's parts stand on the 640 x 480 visible page, in screen pixels: the painter
// draws the pictures there, the window's pointer and touch input finds the keys and the dial
// there, and a window that shows only the panel shows the band. One description, so a picture
// that moves takes its hit box with it.
#pragma once

#include "gfx/pictures.h"

namespace r47::gfx::panel_geometry {

// A rectangle of screen pixels: x, y its top left corner, w x h pixels.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    constexpr int right() const { return x + w - 1; }   // the last column inside
    constexpr int bottom() const { return y + h - 1; }  // the last row inside
    constexpr bool holds(int px, int py) const {
        return px >= x && px < x + w && py >= y && py < y + h;
    }
    // The video address of the top left corner (8 pixels a byte, 80 bytes a row); x is a
    // multiple of 8 for every picture of the panel.
    constexpr int address() const { return 80 * y + x / 8; }
};

// The bezel band: every pixel the program ever draws on the visible page lies in these rows.
// Above and below it the page keeps the black the mode switch left.
inline constexpr Box band{0, 104, 640, 272};
// The display window that shows the canvas.
inline constexpr Box window{16, 120, 320, 240};

// The soft-key buttons F1 (0) to F4 (3), one above the other.
inline constexpr int button_pitch = 60;
constexpr Box button(int key) {
    return {368, 126 + button_pitch * key, button_width, button_height};
}
// The selector's dial face, and the knob picture on it.
inline constexpr Box dial{448, 181, dial_width, dial_height};
inline constexpr Box knob{488, 234, knob_width, knob_height};
// The column through the knob's middle: a tap left of it turns the selector left, right of it
// right.
inline constexpr int knob_centre_x = knob.x + knob.w / 2;

static_assert(button(3).bottom() < band.bottom() && dial.bottom() < band.bottom());
static_assert(knob.x >= dial.x && knob.right() <= dial.right());

}  // namespace r47::gfx::panel_geometry
