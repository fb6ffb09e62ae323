// The four bitmap fonts: 256 glyph records each, stored one after the other as one constant
// 65,536-byte block built from the text-art sources in fonts/ when the program is built.
#pragma once

#include <cstdint>

namespace r47::gfx {

// One character cell. Row r is rows[r]: bit 15 is the leftmost column, bit 15 - j column j.
// Only the leftmost width bits of the first height rows are ever set. width 0 is an empty code
// (nothing drawn, x does not move); width > 0 with no bits set is a blank of that width.
struct Glyph {
    std::uint16_t width;   // 0-16: columns drawn and the advance of x
    std::uint16_t height;  // 0-24: rows drawn
    std::uint8_t reserved[12];
    std::uint16_t rows[24];
};
static_assert(sizeof(Glyph) == 64);

inline constexpr int font_count = 4;
inline constexpr int glyphs_per_font = 256;

// font_glyphs[k][code]: font k begins at byte 16,384 * k of the block.
extern const Glyph font_glyphs[font_count][glyphs_per_font];
static_assert(sizeof(font_glyphs) == 65536);

// The font that a text operation's font_id selects: 1, 2 and 3 are themselves, anything else 0.
constexpr int font_index(std::uint8_t font_id) {
    return font_id >= 1 && font_id <= 3 ? font_id : 0;
}

inline const Glyph& glyph_of(std::uint8_t font_id, std::uint8_t code) {
    return font_glyphs[font_index(font_id)][code];
}

}  // namespace r47::gfx
