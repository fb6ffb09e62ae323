// Text drawing on the planes: where a text lands, how wide it measures, and that a glyph sets
// exactly its own pixels at every column shift, whatever state the VGA was left in.
#include "gfx/text.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fixture.h"
#include "gfx/font.h"
#include "gfx/primitives.h"
#include "platform/bios.h"
#include "platform/vga.h"

namespace r47::test {
namespace {

using gfx::draw_glyph;
using gfx::draw_text;
using gfx::text_width;

constexpr int rows_shown = 64;   // the tests draw in the top rows of the canvas
constexpr int cols_shown = 640;  // including the unseen right half of each row

std::uint16_t canvas_address(int x, int y) {
    return static_cast<std::uint16_t>(gfx::canvas_base + 80 * y + (x >> 3));
}

int pixel(int x, int y) {
    std::uint32_t cell = platform::vga().planes_at(canvas_address(x, y));
    unsigned bit = 7u - static_cast<unsigned>(x & 7);
    int c = 0;
    for (int k = 0; k < 4; ++k) c |= static_cast<int>((cell >> (8 * k + bit)) & 1u) << k;
    return c;
}

// Stores all four planes of one address (write mode 0, one plane at a time).
void poke(std::uint16_t address, std::uint32_t planes) {
    platform::out16(0x3CE, 0x0005);
    platform::out16(0x3CE, 0x0003);
    platform::out16(0x3CE, 0x0001);
    platform::out16(0x3CE, 0xFF08);
    for (int k = 0; k < 4; ++k) {
        platform::out16(0x3C4, static_cast<std::uint16_t>(0x02 | (1 << k) << 8));
        platform::video_write(address, static_cast<std::uint8_t>(planes >> (8 * k)));
    }
}

// Leaves the adapter the way another drawing operation might: the text operations must program
// every register they rely on themselves.
void scramble_registers() {
    platform::out16(0x3C4, 0x0502);  // map mask: planes 0 and 2 only
    platform::out16(0x3CE, 0x0105);  // write mode 1
    platform::out16(0x3CE, 0x0A00);  // set/reset
    platform::out16(0x3CE, 0x0001);  // enable set/reset off
    platform::out16(0x3CE, 0x3308);  // bit mask
    platform::out16(0x3CE, 0x0204);  // read map 2
}

using Picture = std::vector<std::uint8_t>;

Picture snapshot() {
    Picture p(static_cast<std::size_t>(rows_shown * cols_shown));
    for (int y = 0; y < rows_shown; ++y)
        for (int x = 0; x < cols_shown; ++x)
            p[static_cast<std::size_t>(y * cols_shown + x)] =
                static_cast<std::uint8_t>(pixel(x, y));
    return p;
}

// Every pixel of the test rows a pseudo-random colour, so a stray write shows.
void fill_noise() {
    std::uint32_t s = 0x1234567u;
    for (int y = 0; y < rows_shown; ++y)
        for (int b = 0; b < 80; ++b) {
            s = s * 1664525u + 1013904223u;
            poke(static_cast<std::uint16_t>(gfx::canvas_base + 80 * y + b), s);
        }
}

class Text : public Powered {
  protected:
    void SetUp() override {
        Powered::SetUp();
        platform::bios_set_video_mode(0x12);
    }
    // The picture that one glyph drawn at (x, y) gives on the noise.
    static Picture glyph_on_noise(int x, int y, std::uint8_t code, std::uint8_t font, int colour) {
        fill_noise();
        draw_glyph(static_cast<std::int16_t>(x), static_cast<std::uint8_t>(y), code, font,
                   static_cast<std::uint8_t>(colour));
        return snapshot();
    }
};

TEST_F(Text, WidthIsTheSumOfAdvancesLessOne) {
    struct Case {
        const char* text;
        std::uint8_t font;
        std::uint16_t width;
    };
    const Case cases[] = {
        {"", 1, 0},          {"A", 1, 5},    // one glyph of advance 6
        {"AB", 1, 11},       {"AB", 0, 13},  // font 0 letters advance 7
        {"AB", 7, 13},                       // any other font_id is font 0
        {"A\rB", 1, 24},                     // 0x0D is not a line break: the 13-wide blank
        {"GO\x03TO", 0, 30},                 // the 3-pixel gap of a soft-key label
        {"@", 2, 0},                         // an empty glyph adds nothing
        {"\x81", 2, 14},                     // the raised hand
        {"\x81", 1, 5},                      // ü
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_width(c.text, c.font), c.width)
            << '"' << c.text << "\" font " << int(c.font);
}

TEST_F(Text, ATextIsReadToAtMost256Characters) {
    std::string long_text(300, 'A');
    EXPECT_EQ(text_width(long_text.c_str(), 1), 256 * 6 - 1);

    // 255 one-pixel blanks, then the 256th character 'A' and the 257th 'B'.
    std::string text(255, '\x01');
    text += "AB";
    text += std::string(43, 'B');
    fill_noise();
    draw_text(10, 2, text.c_str(), 1, 0);
    Picture drawn = snapshot();
    EXPECT_EQ(drawn, glyph_on_noise(10 + 255, 2, 'A', 1, 0));
}

TEST_F(Text, PlacementOfRightAlignedAndCentredText) {
    // A 6-wide character right-aligned to 300 covers 295 to 300.
    fill_noise();
    gfx::draw_text_right(300, 4, "W", 1, 9);
    EXPECT_EQ(snapshot(), glyph_on_noise(295, 4, 'W', 1, 9));

    // Centred on 290 in font 0: widths 20 and 21 start at 281, width 22 at 280. 'H' carries
    // the ink at the start, blanks make up the width.
    struct Case {
        const char* text;
        std::uint16_t width;
        int start;
    };
    for (const Case& c :
         {Case{"H\x0E", 20, 281}, Case{"H\x0F", 21, 281}, Case{"H\x0F\x01", 22, 280}}) {
        ASSERT_EQ(text_width(c.text, 0), c.width);
        fill_noise();
        gfx::draw_text_centred(290, 4, c.text, 0, 13);
        EXPECT_EQ(snapshot(), glyph_on_noise(c.start, 4, 'H', 0, 13)) << "width " << c.width;
    }
}

TEST_F(Text, FontIdSelectsTheFontAndAByteMeansWhatThatFontHolds) {
    struct Case {
        std::uint8_t code, font, same_as_font;
        std::uint16_t advance;
    };
    const Case cases[] = {
        {'H', 7, 0, 7},                     // font_id 7 is font 0
        {'H', 255, 0, 7}, {0x81, 1, 1, 6},  // ü in font 1
        {0x81, 2, 2, 15},                   // the raised hand in font 2
        {0xA5, 1, 1, 6},                    // Ň in font 1
        {0xA5, 0, 0, 7},                    // the small per-cent sign in font 0
        {0x87, 0, 0, 0},                    // č has no glyph in font 0: nothing drawn, x stays
        {0x40, 2, 2, 0},                    // nor '@' in font 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + " font_id " + std::to_string(c.font));
        fill_noise();
        Picture before = snapshot();
        EXPECT_EQ(draw_glyph(40, 8, c.code, c.font, 0), 40 + c.advance);
        Picture drawn = snapshot();
        EXPECT_EQ(drawn != before, c.advance != 0);

        // Pixel for pixel the glyph of the font it selects.
        const gfx::Glyph& g = gfx::font_glyphs[c.same_as_font][c.code];
        EXPECT_EQ(g.width, c.advance);
        for (int r = 0; r < g.height; ++r)
            for (int j = 0; j < g.width; ++j) {
                if (g.rows[r] & (0x8000u >> j)) {
                    EXPECT_EQ(pixel(40 + j, 8 + r), 0);
                }
            }
    }
    // The two meanings of 0x81 and 0xA5 really are different pictures.
    EXPECT_NE(glyph_on_noise(40, 8, 0x81, 1, 0), glyph_on_noise(40, 8, 0x81, 2, 0));
    EXPECT_NE(glyph_on_noise(40, 8, 0xA5, 1, 0), glyph_on_noise(40, 8, 0xA5, 0, 0));
}

TEST_F(Text, ABlankMovesXAndChangesNoPixel) {
    fill_noise();
    Picture before = snapshot();
    EXPECT_EQ(draw_glyph(100, 10, 0x03, 1, 0), 103);
    EXPECT_EQ(draw_glyph(100, 10, 0x0F, 2, 0), 116);
    EXPECT_EQ(draw_glyph(100, 10, 0xA0, 3, 0), 106);
    draw_text(100, 10, "\x01\x02\x03\r ", 0, 0);
    EXPECT_EQ(snapshot(), before);
}

// At each shift 0-7 the glyph sets exactly its pixels: in its three bytes per row every other
// pixel keeps its colour, and nothing outside them changes, with the registers scrambled first.
TEST_F(Text, GlyphSetsExactlyItsPixelsAtEveryShift) {
    struct Case {
        std::uint8_t font, code;
    };
    const Case cases[] = {
        {3, 0x30},  // 16 wide: three bytes from shift 1
        {2, 'W'},   // 13 wide, 24 rows
        {1, 'g'},   // 6 wide, a descender
        {0, '!'},   // narrow
        {1, 0xF1},  // the ticked check box, 12 wide
    };
    for (const Case& c : cases) {
        const gfx::Glyph& g = gfx::font_glyphs[c.font][c.code];
        for (int shift = 0; shift < 8; ++shift) {
            SCOPED_TRACE("font " + std::to_string(c.font) + " code " + std::to_string(c.code) +
                         " shift " + std::to_string(shift));
            const int x = 64 + shift, y = 5, colour = 11;
            fill_noise();
            Picture before = snapshot();
            scramble_registers();
            platform::vga().reset_counters();
            EXPECT_EQ(draw_glyph(x, y, c.code, c.font, colour), x + g.width);
            // A row costs at most three byte writes, each after its latch read.
            const auto& n = platform::vga().counters();
            EXPECT_LE(n.memory_writes, 3u * g.height);
            EXPECT_EQ(n.memory_reads, n.memory_writes);
            for (int yy = 0; yy < rows_shown; ++yy)
                for (int xx = 0; xx < cols_shown; ++xx) {
                    int r = yy - y, j = xx - x;
                    bool ink = r >= 0 && r < g.height && j >= 0 && j < g.width &&
                               (g.rows[r] & (0x8000u >> j));
                    int was = before[static_cast<std::size_t>(yy * cols_shown + xx)];
                    ASSERT_EQ(pixel(xx, yy), ink ? colour : was) << "at " << xx << "," << yy;
                }
        }
    }
}

TEST_F(Text, ABackgroundColourFillsTheCell) {
    const gfx::Glyph& g = gfx::font_glyphs[2][static_cast<int>('A')];
    for (int shift : {0, 3, 7}) {
        SCOPED_TRACE("shift " + std::to_string(shift));
        const int x = 200 + shift, y = 3;
        fill_noise();
        Picture before = snapshot();
        scramble_registers();
        EXPECT_EQ(gfx::draw_glyph_cell(x, y, 'A', 2, 15, 9), x + g.width);
        for (int yy = 0; yy < rows_shown; ++yy)
            for (int xx = 0; xx < cols_shown; ++xx) {
                int r = yy - y, j = xx - x;
                bool in_cell = r >= 0 && r < g.height && j >= 0 && j < g.width;
                int want = before[static_cast<std::size_t>(yy * cols_shown + xx)];
                if (in_cell) want = (g.rows[r] & (0x8000u >> j)) ? 15 : 9;
                ASSERT_EQ(pixel(xx, yy), want) << "at " << xx << "," << yy;
            }
    }
    // A negative background is transparent: the same as draw_glyph.
    fill_noise();
    gfx::draw_glyph_cell(200, 3, 'A', 2, 15, -1);
    EXPECT_EQ(snapshot(), glyph_on_noise(200, 3, 'A', 2, 15));
}

TEST_F(Text, ATextIsItsGlyphsSideBySide) {
    fill_noise();
    draw_text(20, 6, "Ab", 2, 0);
    Picture text = snapshot();
    fill_noise();
    std::int16_t x = draw_glyph(20, 6, 'A', 2, 0);
    draw_glyph(x, 6, 'b', 2, 0);
    EXPECT_EQ(text, snapshot());
}

}  // namespace
}  // namespace r47::test
