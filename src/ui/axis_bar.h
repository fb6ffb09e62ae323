// The axis slide bar with its limit markers and time boxes, and the handwheel marker.
#pragma once

#include <cstdint>

namespace r47::ui {

// Bar flags of draw_axis_bar.
inline constexpr std::uint8_t bar_left_lit = 0x01;
inline constexpr std::uint8_t bar_left_blink = 0x02;
inline constexpr std::uint8_t bar_left_short = 0x04;
inline constexpr std::uint8_t bar_right_lit = 0x10;
inline constexpr std::uint8_t bar_right_blink = 0x20;
inline constexpr std::uint8_t bar_right_short = 0x40;
inline constexpr std::uint8_t bar_centre_blink = 0x80;

// Options of draw_axis_bar_panel.
inline constexpr std::uint8_t panel_second_limits = 0x01;
inline constexpr std::uint8_t panel_zero_times = 0x02;
inline constexpr std::uint8_t panel_centre_blink = 0x80;

// Set whenever a bar drawn looks at the blink phase (the screens clear it before a screen): a
// screen that did not is the same picture in either phase.
extern bool blink_phase_read;

// Positions in bar pixels 0 to 233; a limit outside that range is not drawn.
void draw_axis_bar(std::int16_t centre, std::int16_t left, std::int16_t right, std::uint8_t flags);
// The bar scaled from the state image's positions, and the two time boxes below it.
void draw_axis_bar_panel(std::uint8_t options);

struct MarkerPosition {
    std::int16_t x;
    std::uint16_t y;  // only the low byte is a canvas row
};
inline constexpr int handwheel_marker_count = 9;
extern const MarkerPosition handwheel_marker_positions[handwheel_marker_count];

// multiplier 0 none, 1 10x, 2 20x, 3 100x (the label above the wheel).
void draw_handwheel_marker(std::int16_t x, std::uint8_t y, std::uint8_t multiplier);

}  // namespace r47::ui
