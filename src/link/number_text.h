// The controller's value encodings and their texts, and three small string operations.
// Every formatter takes a glyph offset: 0 for plain digits, 128 for the fonts' small numerals.
#pragma once

#include <cstdint>

namespace r47::link {

std::int32_t decode_s24(const std::uint8_t* p);
void format_u8(char* dst, const std::uint8_t* p, std::uint8_t glyph_offset);
void format_s8(char* dst, const std::uint8_t* p, std::uint8_t glyph_offset);
void format_u16(char* dst, const std::uint8_t* p, std::uint8_t glyph_offset);
void format_s24(char* dst, const std::uint8_t* p, std::uint8_t glyph_offset);
void format_s24_milli(char* dst, const std::uint8_t* p, std::uint8_t glyph_offset);
void format_s32_milli(char* dst, std::int32_t v, std::uint8_t glyph_offset);

std::uint8_t copy_until(char* dst, const char* src, char delimiter);
void string_copy(char* dst, const char* src);
void string_append(char* dst, const char* src);

}  // namespace r47::link
