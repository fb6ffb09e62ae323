// The colour numbers and fonts the furniture is drawn with. Each bright hue at an odd number has
// its dark shade at the number below; raised boxes shade their edges with it.
#pragma once

#include <cstdint>

namespace r47::ui {

inline constexpr std::uint8_t black = 0;
inline constexpr std::uint8_t dark_grey = 1;
inline constexpr std::uint8_t blue = 3;
inline constexpr std::uint8_t green = 5;
inline constexpr std::uint8_t dark_cyan = 6;
inline constexpr std::uint8_t cyan = 7;
inline constexpr std::uint8_t red = 9;
inline constexpr std::uint8_t magenta = 11;
inline constexpr std::uint8_t yellow = 13;
inline constexpr std::uint8_t light_grey = 14;
inline constexpr std::uint8_t white = 15;

// Font 0: soft-key captions and the small boxes' values; 1: captions, lists and messages;
// 2: titles and the large value boxes; 3: the character-display set and the symbols.
inline constexpr std::uint8_t font_small = 0;
inline constexpr std::uint8_t font_list = 1;
inline constexpr std::uint8_t font_large = 2;
inline constexpr std::uint8_t font_symbols = 3;

// Added to a character code, it picks the fonts' compact numerals and signs.
inline constexpr std::uint8_t small_numerals = 128;

}  // namespace r47::ui
