// The message texts and the help icon against the fonts that draw them.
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

TEST_F(FontCoverage, HelpIconIsFourLayersInItsColours) {
    ui::draw_help_line("");
    std::uint8_t seen[16] = {};
    for (int y = 207; y <= 226; ++y)
        for (int x = 12; x <= 36; ++x) seen[canvas_pixel(x, y)] = 1;
    for (std::uint8_t colour : {0, 11, 7, 6, 13}) EXPECT_TRUE(seen[colour]) << int(colour);
}

}  // namespace r47::test
