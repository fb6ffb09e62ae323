#include "gfx/text.h"

namespace r47::gfx {

std::int16_t draw_glyph(std::int16_t x, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) {
    return x;
}
void draw_text(std::int16_t, std::uint8_t, const char*, std::uint8_t, std::uint8_t) {}
std::uint16_t text_width(const char*, std::uint8_t) { return 0; }
void draw_text_centred(std::int16_t, std::uint8_t, const char*, std::uint8_t, std::uint8_t) {}
void draw_text_right(std::int16_t, std::uint8_t, const char*, std::uint8_t, std::uint8_t) {}

}  // namespace r47::gfx
