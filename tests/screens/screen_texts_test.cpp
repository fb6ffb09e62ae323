// Every text the screens compose or name has a glyph in the font that draws it: titles and
// headings in font 2, icon groups in font 3, the setup value line in font 1.
#include "screens/golden_screen.h"
#include "screens/screen_fixture.h"

namespace r47::test {
namespace {

using ScreenTexts = ScreenTest;

void expect_drawable(const std::string& text, std::uint8_t font, const std::string& where) {
    EXPECT_EQ(missing_glyph(text.c_str(), font), -1) << where << ": \"" << text << "\"";
}

TEST_F(ScreenTexts, TitlesAndIconsHaveTheirGlyphs) {
    for (const char* title : {"\x81\x01",
                              "D\x7F"
                              "A",
                              "P", "A", "G", "PRM", "P0123456789"})
        expect_drawable(title, 2, "title");
    for (const char* icons : {"\x30\x15\x24\x25", "\x31\x32\x15\x22\x23", "\x37\x38\x15\x24\x25",
                              "\x36\x15\x22\x23", "\x20\x21", "\x10\x11\x12\x13\x14"})
        expect_drawable(icons, 3, "icon group");
}

TEST_F(ScreenTexts, ComposedLinesHaveTheirGlyphs) {
    for (const char* fields :
         {"screen_number 3, screen_item 3, FV -8388.608", "screen_item 5, program_flags 0x01",
          "screen_item 5, program_flags 0x20, caution_flags 0x02",
          "screen_item 10, INCL -128, INCR 127", "screen_item 11, F 65535",
          "screen_item 21, cursor 1, setup_value -1.000",
          "screen_item 21, cursor 0, setup_byte 255", "screen_item 23, setup_value 12.345",
          "screen_item 32, cursor 0, screen_flags 1"}) {
        show(fields);
        expect_drawable(scratch(), 1, fields);
    }
    for (const char* fields :
         {"screen_number 5, setup_byte 0xA0", "screen_number 11, setup_byte 0xF0"}) {
        show(fields);
        expect_drawable(scratch(), 2, fields);
    }
}

}  // namespace
}  // namespace r47::test
