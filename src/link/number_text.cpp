#include "link/number_text.h"

namespace r47::link {

std::int32_t decode_s24(const std::uint8_t*) { return 0; }
void format_u8(char* dst, const std::uint8_t*, std::uint8_t) { dst[0] = 0; }
void format_s8(char* dst, const std::uint8_t*, std::uint8_t) { dst[0] = 0; }
void format_u16(char* dst, const std::uint8_t*, std::uint8_t) { dst[0] = 0; }
void format_s24(char* dst, const std::uint8_t*, std::uint8_t) { dst[0] = 0; }
void format_s24_milli(char* dst, const std::uint8_t*, std::uint8_t) { dst[0] = 0; }
void format_s32_milli(char* dst, std::int32_t, std::uint8_t) { dst[0] = 0; }
std::uint8_t copy_until(char* dst, const char*, char) {
    dst[0] = 0;
    return 0;
}
void string_copy(char* dst, const char*) { dst[0] = 0; }
void string_append(char*, const char*) {}

}  // namespace r47::link
