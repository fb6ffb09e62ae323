// The four box styles every widget is built from. Coordinates are canvas pixels, both ends
// included; no style clips, so callers stay inside the canvas.
#pragma once

#include <cstdint>

namespace r47::ui {

// Filled in colour, lit from the upper left: white top and left edges, the shade below the fill
// colour (dark grey for light grey) on the bottom and right.
void draw_raised_box(std::int16_t x1, std::uint8_t y1, std::int16_t x2, std::uint8_t y2,
                     std::uint8_t colour);
// A raised box over a dark grey shadow 4 pixels down and right. The shade is always colour - 1.
void draw_shadow_box(std::int16_t x1, std::uint8_t y1, std::int16_t x2, std::uint8_t y2,
                     std::uint8_t colour);
// A white box pressed into the panel: dark grey and black rim upper left, light grey and white
// lower right.
void draw_sunken_box(std::int16_t x1, std::uint8_t y1, std::int16_t x2, std::uint8_t y2);
// A groove around an area; the inside is left as it is.
void draw_engraved_frame(std::int16_t x1, std::uint8_t y1, std::int16_t x2, std::uint8_t y2);

}  // namespace r47::ui
