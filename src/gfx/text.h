// Four proportional bitmap fonts and the text operations, drawn into the canvas.
#pragma once

#include <cstdint>

namespace r47::gfx {

// font_id 1, 2, 3 select fonts 1-3; 0 and any other value font 0. Texts are NUL-terminated
// Kamenický byte strings (write them with KAM() from gfx/codepage.h).
std::int16_t draw_glyph(std::int16_t x, std::uint8_t y, std::uint8_t code, std::uint8_t font_id,
                        std::uint8_t colour);
void draw_text(std::int16_t x, std::uint8_t y, const char* text, std::uint8_t font_id,
               std::uint8_t colour);
std::uint16_t text_width(const char* text, std::uint8_t font_id);
void draw_text_centred(std::int16_t x, std::uint8_t y, const char* text, std::uint8_t font_id,
                       std::uint8_t colour);
void draw_text_right(std::int16_t x, std::uint8_t y, const char* text, std::uint8_t font_id,
                     std::uint8_t colour);

}  // namespace r47::gfx
