// The message texts and the help icon against the fonts that draw them.
#include <vector>

#include "gfx/text.h"
#include "ui/canvas.h"
#include "ui/message_line.h"
#include "ui/message_texts.h"

namespace r47::test {

using FontCoverage = CanvasTest;

// Every byte of every text the message line can show has a glyph in the message font.
TEST_F(FontCoverage, EveryMessageTextHasItsGlyphs) {
    std::vector<const char*> texts{ui::comm_lost_text, ui::caution_text};
    for (int code = 1; code <= ui::error_code_last; ++code) texts.push_back(ui::error_texts[code]);
    for (const char* t : ui::hint_texts) texts.push_back(t);
    for (const auto& list : ui::help_lists)
        for (int i = 0; i < list.count; ++i) texts.push_back(list.texts[i]);
    for (const char* t : texts)
        for (const char* p = t; *p != '\0'; ++p) {
            if (*p == '\r') continue;
            const auto code = static_cast<std::uint8_t>(*p);
            EXPECT_GT(gfx::draw_glyph(10, 10, code, 1, 0), 10)
                << "byte 0x" << std::hex << int(code) << " of \"" << t << "\"";
        }
}

// The other glyphs the furniture draws, by font: none may be an empty cell.
TEST_F(FontCoverage, FurnitureGlyphsAreThere) {
    struct Case {
        const char* what;
        std::uint8_t font;
        std::vector<std::uint8_t> codes;
    };
    std::vector<std::uint8_t> display_set;
    for (int c = 0xA0; c <= 0xFF; ++c) display_set.push_back(static_cast<std::uint8_t>(c));
    const std::vector<std::uint8_t> numerals{0xAD, 0xAE, 0xB0, 0xB1, 0xB2, 0xB3,
                                             0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9};
    const Case cases[] = {
        {"value box labels", 2, {0xD8, 0xC1, 0xD6, 0xDA, 0xBE, 0xAA, 0xBD}},
        {"value box numerals", 2, numerals},
        {"small box numerals", 0, numerals},
        {"small box units", 0, {0xA5, 0xA6, 's', 'e', 'c'}},
        {"captions", 1, {'O', 'v', 'e', 'r', 'i', 'd', 'f', 's', 't'}},
        {"handwheel and multipliers", 3, {0x10, 0x11, 0x12, 0x13, 0x14}},
        {"help icon", 3, {0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D}},
        {"diagnostic cells", 3, display_set},
    };
    for (const auto& c : cases)
        for (std::uint8_t code : c.codes)
            EXPECT_GT(gfx::draw_glyph(10, 10, code, c.font, 0), 10)
                << c.what << ": 0x" << std::hex << int(code) << " of font " << int(c.font);
}

TEST_F(FontCoverage, HelpIconIsFourLayersInItsColours) {
    ui::draw_help_line("");
    std::uint8_t seen[16] = {};
    for (int y = 207; y <= 226; ++y)
        for (int x = 12; x <= 36; ++x) seen[canvas_pixel(x, y)] = 1;
    for (std::uint8_t colour : {0, 11, 7, 6, 13}) EXPECT_TRUE(seen[colour]) << int(colour);
}

}  // namespace r47::test
