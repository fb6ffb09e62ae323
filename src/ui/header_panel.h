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

}  // namespace r47::ui
