#include "gfx/screenshot.h"

#include <cstdio>

#include "gfx/display_mode.h"
#include "gfx/primitives.h"
#include "platform/files.h"

namespace r47::gfx {

namespace {

// The captured area: the window (x 16-335, y 120-359) with the 4-pixel black frame round it.
constexpr int first_x = 12, last_y = 363, rows = 248, row_bytes = 164;

}  // namespace

const std::uint8_t screenshot_header[54] = {
    'B',  'M',               // signature
    0x56, 0x9F, 0x00, 0x00,  // file size 40,790
    0,    0,    0,    0,     // reserved
    118,  0,    0,    0,     // pixel data offset
    40,   0,    0,    0,     // information header size
    0x48, 0x01, 0,    0,     // width 328
    0xF8, 0x00, 0,    0,     // height 248, bottom row first
    1,    0,                 // planes
    4,    0,                 // bits per pixel
    0,    0,    0,    0,     // no compression
    0xE0, 0x9E, 0x00, 0x00,  // pixel data size 40,672
    0xC4, 0x0E, 0,    0,     // 3,780 pixels per metre across
    0xC4, 0x0E, 0,    0,     // and down
    0,    0,    0,    0,     // colours used: all
    0,    0,    0,    0,     // important colours: all
};

namespace {

// The whole file, built before anything is written.
std::uint8_t picture[screenshot_file_bytes];

void build_picture() {
    std::uint8_t* p = picture;
    for (std::uint8_t b : screenshot_header) *p++ = b;
    for (int c = 0; c < 16; ++c) {
        const std::uint8_t* rgb = panel_palette + 3 * c;
        *p++ = static_cast<std::uint8_t>(rgb[2] << 2);
        *p++ = static_cast<std::uint8_t>(rgb[1] << 2);
        *p++ = static_cast<std::uint8_t>(rgb[0] << 2);
        *p++ = 0;
    }
    for (int k = 0; k < rows; ++k) {
        auto y = static_cast<std::int16_t>(last_y - k);
        for (int j = 0; j < row_bytes; ++j) {
            auto x = static_cast<std::int16_t>(first_x + 2 * j);
            *p++ = static_cast<std::uint8_t>(get_screen_pixel(x, y) << 4 |
                                             get_screen_pixel(static_cast<std::int16_t>(x + 1), y));
        }
    }
}

}  // namespace

void save_screenshot(std::uint8_t screen) {
    char name[16];
    char temporary[16];
    std::snprintf(name, sizeof name, "SCR_%02X.BMP", screen);
    std::snprintf(temporary, sizeof temporary, "SCR_%02X.BM~", screen);
    build_picture();
    // A link under the name is replaced, never written through: the working directory may be
    // shared, and what a link there names is nobody's screenshot.
    platform::write_file(name, temporary, picture, sizeof picture, platform::AtALink::replace);
}

}  // namespace r47::gfx
