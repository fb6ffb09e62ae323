// The column of value boxes at the left of the operating screens.
#pragma once

#include <cstdint>

namespace r47::ui {

// Options of draw_header_panel.
inline constexpr std::uint8_t header_override = 0x01;
inline constexpr std::uint8_t header_offset = 0x02;
inline constexpr std::uint8_t header_setup_value = 0x04;

void draw_header_panel(std::uint8_t options);

// The position last shown while the controller did not hold it; stands still while it does.
extern std::int32_t held_position;

// What the panel drew last, box by box, in the glyph bytes it drew (a label's two glyphs, a value
// in the fonts' upper halves), for whoever reports the screen from outside the program; the
// drawing never reads it. The dispatcher clears shown before each screen, so after a pass it says
// whether that pass's screen has a header panel. An override or offset box that was not drawn
// has an empty text.
struct HeaderShown {
    bool shown;
    char position_label[3];
    char position[16];
    char override_percent[8];
    char offset[12];
    char difference_label[3];
    char difference[16];
    char last[16];
};
extern HeaderShown header_shown;

}  // namespace r47::ui
