// The one list widget: a sunken box of 13-pixel rows, label left and value right, a highlight
// bar on the selected item and, when the items do not fit, a scroll bar at the right edge.
#pragma once

#include <cstdint>

namespace r47::ui {

// labels, values: tables of count texts, either may be null and any entry may be null.
// selected >= count highlights nothing. scroll is the caller's first visible item, moved the
// least distance that shows the selected one; it may be null when count <= rows. edit non-zero
// draws the highlight in the edit colours.
void draw_list_box(std::int16_t x, std::uint8_t y, std::uint16_t width, std::uint8_t rows,
                   const char* const* labels, const char* const* values, std::uint8_t count,
                   std::uint8_t selected, std::uint8_t* scroll, std::uint8_t edit);

}  // namespace r47::ui
