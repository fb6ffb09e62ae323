// Four proportional bitmap fonts and the text operations, drawn into the canvas.
#pragma once

#include <cstdint>

namespace r47::gfx {

// font_id 1, 2, 3 select fonts 1-3; 0 and any other value font 0. Texts are NUL-terminated
// Kamenický byte strings (write them with KAM() from gfx/codepage.h); the operations read at
// most 256 characters of a text and interpret no byte: 0x0D is just the glyph 0x0D.
// Nothing clips: callers keep their text on the canvas.

// The glyph primitive: one glyph with its top-left pixel at (x, y), set pixels in colour. A
// background of 0-15 also paints the cell's other pixels; a negative one leaves them alone.
// Returns x plus the glyph's advance (an empty glyph draws nothing and returns x).
std::int16_t draw_glyph_cell(std::int16_t x, std::uint8_t y, std::uint8_t code,
                             std::uint8_t font_id, std::uint8_t colour, std::int16_t background);

// draw_glyph_cell with a transparent background.
std::int16_t draw_glyph(std::int16_t x, std::uint8_t y, std::uint8_t code, std::uint8_t font_id,
                        std::uint8_t colour);
void draw_text(std::int16_t x, std::uint8_t y, const char* text, std::uint8_t font_id,
               std::uint8_t colour);
// Sum of the advances minus 1 (0 for ""): the distance from the first to the last column.
std::uint16_t text_width(const char* text, std::uint8_t font_id);
// Starts at x - width / 2 + 1.
void draw_text_centred(std::int16_t x, std::uint8_t y, const char* text, std::uint8_t font_id,
                       std::uint8_t colour);
// Ends at column x.
void draw_text_right(std::int16_t x, std::uint8_t y, const char* text, std::uint8_t font_id,
                     std::uint8_t colour);

}  // namespace r47::gfx
