// Draws the screen that screen_number names into the canvas and shows it in the window.
//
// A screen keeps things besides its pixels from pass to pass (the scroll positions of its lists,
// the value lines, the position the header holds) and leaves a record of what it showed (the
// captions, the header boxes, the message line) for those who report the screen. That part runs
// on every pass the main loop makes; the pixels are drawn only when they will be seen, and only
// when what they are drawn from changed since they were drawn last.
#pragma once

#include <cstdint>

namespace r47::screens {

// The whole screen, pixels and all, whatever was drawn before.
void draw_screen();
// The screen without its pixels: what it keeps and records, as draw_screen would leave it. Does
// nothing when nothing it is drawn from changed since the screen last ran.
void update_screen();
// The pixels: draws the screen when what it is drawn from changed since its picture was last
// drawn (or the display mode was set since). Returns whether it drew.
bool show_screen();

// Pictures drawn (draw_screen runs, however called) since power-on.
extern std::uint64_t screens_drawn;

// The first visible rows of the six scrolling lists back to 0 (the start-up reset).
void reset_list_tops();
// Nothing counts as drawn or run yet (power-on).
void dispatcher_power_on();

}  // namespace r47::screens
