// The diagnostic overlay: two lines of raw bytes over the message line, for the technician
// who checks what the controller sends.
#pragma once

#include <cstdint>

namespace r47::screens {

// "%02X %02X %02X " of three bytes: nine characters and a NUL into dst.
void format_hex_bytes(char* dst, std::uint8_t a, std::uint8_t b, std::uint8_t c);

// The box at (3, 213) with the controller's two character lines, and over it the screen number,
// item and cursor, and the message code, cycle step and auxiliary byte in hexadecimal.
void draw_diag_overlay();

}  // namespace r47::screens
