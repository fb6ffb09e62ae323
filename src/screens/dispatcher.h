// Draws the screen that screen_number names into the canvas and shows it in the window.
#pragma once

namespace r47::screens {

void draw_screen();
// The first visible rows of the six scrolling lists back to 0 (the start-up reset).
void reset_list_tops();

}  // namespace r47::screens
