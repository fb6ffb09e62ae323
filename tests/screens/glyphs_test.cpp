// Every character the lists and the screens without data can show has a glyph in the font that
// draws it: a code without one would leave a gap the operator cannot read.
#include <gtest/gtest.h>

#include <string>

#include "gfx/font.h"
#include "screens/golden_screen.h"
#include "screens/tables.h"

namespace r47::test {

namespace {

constexpr std::uint8_t list_font = 1;  // every list row, label and value
constexpr std::uint8_t heading_font = 2;

void expect_drawable(const char* text, std::uint8_t font, const std::string& where) {
    int code = missing_glyph(text, font);
    EXPECT_EQ(code, -1) << where << ": \"" << (text ? text : "") << "\" has no glyph for code "
                        << code << " in font " << int(font);
}

template <std::size_t N>
void expect_table(const char* const (&texts)[N], const char* name) {
    for (std::size_t i = 0; i < N; ++i)
        expect_drawable(texts[i], list_font, name + std::to_string(i));
}

}  // namespace

TEST(Glyphs, ListTextsHaveTheirGlyphs) {
    using namespace screens;
    expect_table(p_program_labels, "p_program_labels ");
    expect_table(a_program_labels, "a_program_labels ");
    expect_table(p_cycle_labels, "p_cycle_labels ");
    expect_table(a_cycle_labels, "a_cycle_labels ");
    expect_table(group_labels, "group_labels ");
    expect_table(dressing_labels, "dressing_labels ");
    expect_table(machine_parameter_labels, "machine_parameter_labels ");
    expect_table(group_program_names, "group_program_names ");
    expect_table(speed_mode_texts, "speed_mode_texts ");
    expect_table(setup_menu_texts, "setup_menu_texts ");
    for (const ProgramTypeText& t : program_type_texts)
        expect_drawable(t.text, list_font, "program type");
    // The other value texts: the number characters and the fixed words and boxes.
    for (const char* t : {"-0123456789.", "in", "mm", "HDAPT", "HTPAD", "\xF0", "\xF1"})
        expect_drawable(t, list_font, "value text");
    // The overlay's hexadecimal lines.
    expect_drawable("0123456789ABCDEF ", 1, "overlay");
    for (const char* t : {"DIAGNOSTIC MODE", "UNKNOWN MODE"}) expect_drawable(t, heading_font, t);
}

// The diagnostic box draws the controller's printable bytes 0x20-0x7F as font 3's codes
// 0xA0-0xFF, and every other byte as its blank 0xA0.
TEST(Glyphs, DiagnosticBoxCharactersHaveTheirGlyphs) {
    for (int code = 0xA0; code <= 0xFF; ++code)
        EXPECT_GT(gfx::glyph_of(3, static_cast<std::uint8_t>(code)).width, 0) << code;
}

}  // namespace r47::test
