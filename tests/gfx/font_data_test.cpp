// The glyph block against the fonts' layout: which codes hold what, their cells, the empty
// codes, and where the letters stand in the cell. A glyph edit that breaks one shows here.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/codepage.h"
#include "gfx/font.h"

namespace r47::test {
namespace {

using gfx::font_glyphs;
using gfx::Glyph;

enum class Kind { Ink, Blank };

// A run of codes with one cell height and an advance range. Blank: no pixel set.
struct Range {
    int font;
    int first, last;
    int min_w, max_w;
    int height;
    Kind kind;
};

std::vector<Range> codes(int font, std::initializer_list<int> list, int min_w, int max_w, int h) {
    std::vector<Range> out;
    for (int c : list) out.push_back({font, c, c, min_w, max_w, h, Kind::Ink});
    return out;
}

// Everything the four fonts hold. Any code of a font not covered here must be empty.
std::vector<Range> layout() {
    std::vector<Range> r = {
        // font 0: labels and small boxed values
        {0, 0x20, 0x20, 7, 7, 12, Kind::Blank},
        {0, 0x21, 0x7E, 5, 8, 12, Kind::Ink},
        {0, 0x30, 0x39, 7, 7, 12, Kind::Ink},
        {0, 0x7F, 0x7F, 5, 8, 12, Kind::Ink},
        {0, 0xB0, 0xB9, 7, 7, 7, Kind::Ink},
        {0, 0xAD, 0xAD, 7, 7, 7, Kind::Ink},
        {0, 0xAE, 0xAE, 5, 5, 7, Kind::Ink},
        {0, 0xA5, 0xA5, 7, 7, 7, Kind::Ink},
        {0, 0xA6, 0xA6, 8, 8, 9, Kind::Ink},
        // font 1: captions, lists, messages, help texts
        {1, 0x20, 0x20, 6, 6, 12, Kind::Blank},
        {1, 0x21, 0x7E, 4, 6, 12, Kind::Ink},
        {1, 0x30, 0x39, 6, 6, 12, Kind::Ink},
        {1, 0x41, 0x5A, 6, 6, 12, Kind::Ink},
        {1, 0x61, 0x7A, 6, 6, 12, Kind::Ink},
        {1, 0x7F, 0x7F, 6, 6, 12, Kind::Ink},
        {1, 0xE1, 0xE1, 6, 6, 12, Kind::Ink},
        {1, 0xF0, 0xF1, 12, 12, 12, Kind::Ink},
        {1, 0xDE, 0xDE, 5, 5, 7, Kind::Blank},
        {1, 0xDF, 0xDF, 6, 6, 7, Kind::Blank},
        {1, 0xFE, 0xFE, 4, 4, 7, Kind::Blank},
        {1, 0xFF, 0xFF, 6, 6, 7, Kind::Blank},
        {1, 0xB0, 0xB9, 6, 6, 7, Kind::Ink},
        {1, 0xAD, 0xAE, 6, 6, 7, Kind::Ink},
        {1, 0xBD, 0xBD, 6, 6, 7, Kind::Ink},
        {1, 0xC1, 0xDA, 6, 6, 7, Kind::Ink},
        // font 2: titles and large values
        {2, 0x08, 0x0F, 16, 16, 24, Kind::Blank},
        {2, 0x20, 0x20, 14, 14, 24, Kind::Blank},
        {2, 0x21, 0x3F, 5, 14, 24, Kind::Ink},
        {2, 0x41, 0x7E, 5, 14, 24, Kind::Ink},
        {2, 0x30, 0x39, 13, 13, 24, Kind::Ink},
        {2, 0x41, 0x5A, 13, 13, 24, Kind::Ink},
        {2, 0x61, 0x7A, 13, 14, 24, Kind::Ink},
        {2, 0x7F, 0x7F, 9, 9, 24, Kind::Ink},
        {2, 0x81, 0x81, 15, 15, 24, Kind::Ink},
        {2, 0xB0, 0xB9, 11, 11, 14, Kind::Ink},
        {2, 0xDF, 0xDF, 13, 13, 14, Kind::Blank},
        // font 3: the character-display set and the symbols
        {3, 0xA0, 0xA0, 6, 6, 7, Kind::Blank},
        {3, 0xA1, 0xFF, 6, 6, 7, Kind::Ink},
        {3, 0x10, 0x11, 15, 15, 15, Kind::Ink},
        {3, 0x12, 0x14, 15, 15, 6, Kind::Ink},
        {3, 0x15, 0x15, 5, 5, 1, Kind::Blank},
        {3, 0x16, 0x16, 14, 14, 20, Kind::Ink},
        {3, 0x17, 0x17, 11, 11, 20, Kind::Ink},
        {3, 0x18, 0x18, 14, 14, 20, Kind::Ink},
        {3, 0x19, 0x19, 11, 11, 20, Kind::Ink},
        {3, 0x1A, 0x1A, 14, 14, 20, Kind::Ink},
        {3, 0x1B, 0x1B, 11, 11, 20, Kind::Ink},
        {3, 0x1C, 0x1D, 1, 16, 20, Kind::Ink},
        {3, 0x20, 0x25, 1, 16, 24, Kind::Ink},
        {3, 0x30, 0x30, 16, 16, 24, Kind::Ink},
        {3, 0x31, 0x35, 1, 16, 24, Kind::Ink},
        {3, 0x36, 0x36, 16, 16, 24, Kind::Ink},
        {3, 0x37, 0x38, 1, 16, 24, Kind::Ink},
    };
    // Blanks 0x01-0x0F of fonts 0 and 1 are as wide as their code; font 2's first seven twice.
    for (int f = 0; f < 2; ++f)
        for (int c = 1; c <= 15; ++c) r.push_back({f, c, c, c, c, 12, Kind::Blank});
    for (int c = 1; c <= 7; ++c) r.push_back({2, c, c, 2 * c, 2 * c, 24, Kind::Blank});
    // The national letters.
    auto n1 = codes(1, {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8B, 0x8E,
                        0x8F, 0x90, 0x91, 0x92, 0x94, 0x95, 0x96, 0x97, 0x98, 0x9A, 0x9B, 0x9D,
                        0x9E, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA8, 0xA9},
                    6, 6, 12);
    n1.push_back({1, 0x9F, 0x9F, 7, 7, 12, Kind::Ink});  // ť carries its apostrophe
    auto n2 = codes(2, {0x80, 0x82, 0x83, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8B, 0x8F,
                        0x90, 0x91, 0x92, 0x95, 0x96, 0x97, 0x98, 0x9B, 0x9D, 0x9E,
                        0x9F, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA8, 0xA9},
                    13, 14, 24);
    auto m2 =
        codes(2, {0xAA, 0xAD, 0xAE, 0xBC, 0xBD, 0xBE, 0xC1, 0xCD, 0xD6, 0xD8, 0xDA}, 5, 11, 14);
    r.insert(r.end(), n1.begin(), n1.end());
    r.insert(r.end(), n2.begin(), n2.end());
    r.insert(r.end(), m2.begin(), m2.end());
    return r;
}

std::string where(int font, int code) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "font %d code 0x%02X", font, code);
    return buf;
}

bool has_ink(const Glyph& g) {
    for (std::uint16_t row : g.rows)
        if (row) return true;
    return false;
}

TEST(FontData, EveryRangeHasItsCellAndEveryOtherCodeIsEmpty) {
    std::array<std::array<bool, 256>, 4> listed{};
    for (const Range& r : layout()) {
        for (int c = r.first; c <= r.last; ++c) {
            const Glyph& g = font_glyphs[r.font][c];
            SCOPED_TRACE(where(r.font, c));
            listed[r.font][c] = true;
            EXPECT_EQ(g.height, r.height);
            EXPECT_GE(g.width, r.min_w);
            EXPECT_LE(g.width, r.max_w);
            EXPECT_EQ(has_ink(g), r.kind == Kind::Ink);
        }
    }
    for (int f = 0; f < 4; ++f)
        for (int c = 0; c < 256; ++c) {
            if (!listed[f][c]) {
                EXPECT_EQ(font_glyphs[f][c].width, 0) << where(f, c);
            }
        }
}

TEST(FontData, NoBitOutsideTheCellAndTheReservedBytesAreZero) {
    for (int f = 0; f < 4; ++f)
        for (int c = 0; c < 256; ++c) {
            const Glyph& g = font_glyphs[f][c];
            SCOPED_TRACE(where(f, c));
            ASSERT_LE(g.width, 16);
            ASSERT_LE(g.height, 24);
            auto inside = static_cast<std::uint16_t>(g.width ? 0xFFFF << (16 - g.width) : 0);
            for (int r = 0; r < 24; ++r)
                EXPECT_EQ(g.rows[r] & ~(r < g.height ? inside : 0), 0) << "row " << r;
            for (std::uint8_t b : g.reserved) EXPECT_EQ(b, 0);
        }
}

// The symbols that the screens draw as strings of several glyphs, by their total size.
TEST(FontData, MultiGlyphSymbolsHaveTheirTotalWidth) {
    struct Symbol {
        std::vector<int> codes;
        int width, height;
    };
    const Symbol symbols[] = {
        {{0x16, 0x17}, 25, 20}, {{0x18, 0x19}, 25, 20},       {{0x1C, 0x1D}, 25, 20},
        {{0x20, 0x21}, 32, 24}, {{0x22, 0x23}, 28, 24},       {{0x24, 0x25}, 32, 24},
        {{0x31, 0x32}, 28, 24}, {{0x33, 0x34, 0x35}, 48, 24}, {{0x37, 0x38}, 32, 24},
    };
    for (const Symbol& s : symbols) {
        int w = 0;
        for (int c : s.codes) {
            w += font_glyphs[3][c].width;
            EXPECT_EQ(font_glyphs[3][c].height, s.height) << where(3, c);
        }
        EXPECT_EQ(w, s.width) << where(3, s.codes.front());
    }
}

// First and last row with a pixel set, over a list of codes.
struct Ink {
    int top = 99, bottom = -1;
};
Ink ink_rows(int font, const std::string& chars, int offset = 0) {
    Ink ink;
    for (char ch : chars) {
        const Glyph& g = font_glyphs[font][static_cast<std::uint8_t>(ch) + offset];
        for (int r = 0; r < g.height; ++r)
            if (g.rows[r]) {
                ink.top = std::min(ink.top, r);
                ink.bottom = std::max(ink.bottom, r);
            }
    }
    return ink;
}

// One baseline per font and set: capitals and digits between the same two rows, the
// x-height, the descenders, and the small sets top-aligned in their own shorter cells and
// clearly smaller than the normal digits.
TEST(FontData, LettersStandOnTheirRows) {
    const std::string caps = "ABCDEFGHIJKLMNOPRSTUVWXYZ0123456789";
    const std::string x_height = "acemnorsuvwxz";
    const std::string descenders = "gpqy";
    struct Case {
        int font;
        int cap_top, baseline, x_top, descender;
    };
    for (const Case& c : {Case{0, 3, 9, 5, 11}, Case{1, 3, 9, 5, 11}, Case{2, 6, 19, 10, 23}}) {
        SCOPED_TRACE("font " + std::to_string(c.font));
        Ink cap = ink_rows(c.font, caps);
        EXPECT_EQ(cap.top, c.cap_top);
        EXPECT_EQ(cap.bottom, c.baseline);
        for (char ch : caps) {
            Ink one = ink_rows(c.font, std::string(1, ch));
            EXPECT_EQ(one.bottom, c.baseline) << ch;
        }
        Ink x = ink_rows(c.font, x_height);
        EXPECT_EQ(x.top, c.x_top);
        EXPECT_EQ(x.bottom, c.baseline);
        EXPECT_EQ(ink_rows(c.font, descenders).bottom, c.descender);
    }
    struct Small {
        int font;
        std::string chars;
        int cell_rows;
    };
    for (const Small& s : {Small{0, "0123456789", 7}, Small{1, "0123456789ABCXYZ", 7},
                           Small{2, "0123456789AVXZ", 14}}) {
        SCOPED_TRACE("small set of font " + std::to_string(s.font));
        Ink small = ink_rows(s.font, s.chars, 128);
        Ink normal = ink_rows(s.font, "0123456789");
        EXPECT_GE(small.top, 0);
        EXPECT_LT(small.bottom, s.cell_rows);
        EXPECT_LE(small.bottom - small.top, normal.bottom - normal.top - 2);
        for (char ch : s.chars)
            EXPECT_EQ(ink_rows(s.font, std::string(1, ch), 128).bottom, small.bottom) << ch;
    }
}

// Each accented letter differs from its base letter and from every other letter of the set,
// and only above the letter's own rows.
TEST(FontData, NationalLettersAreDistinctFromEachOther) {
    const int letters1[] = {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8B, 0x8E,
                            0x8F, 0x90, 0x91, 0x92, 0x94, 0x95, 0x96, 0x97, 0x98, 0x9A, 0x9B, 0x9D,
                            0x9E, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA8, 0xA9, 0xE1};
    for (int f : {1, 2})
        for (int a : letters1)
            for (int b : letters1) {
                if (a >= b) continue;
                const Glyph& ga = font_glyphs[f][a];
                const Glyph& gb = font_glyphs[f][b];
                if (!ga.width || !gb.width) continue;
                bool same = true;
                for (int r = 0; r < 24; ++r) same = same && ga.rows[r] == gb.rows[r];
                EXPECT_FALSE(same) << where(f, a) << " looks like " << where(f, b);
            }
    // Against the plain letters of the normal set.
    const std::pair<int, char> bases[] = {
        {0x87, 'c'}, {0x88, 'e'}, {0x91, 'z'}, {0x96, 'u'}, {0x98, 'y'}, {0xA0, 'a'}, {0xA1, 'i'},
        {0xA2, 'o'}, {0xA3, 'u'}, {0xA4, 'n'}, {0xA8, 's'}, {0xA9, 'r'}, {0x82, 'e'}, {0x9F, 't'}};
    for (int f : {1, 2})
        for (auto [code, base] : bases) {
            const Glyph& g = font_glyphs[f][code];
            const Glyph& p = font_glyphs[f][static_cast<std::uint8_t>(base)];
            int differ = 0;
            for (int r = 0; r < 24; ++r) differ += g.rows[r] != p.rows[r];
            EXPECT_GT(differ, 0) << where(f, code);
        }
    for (auto [code, base] : {std::pair<int, char>{0x81, 'u'}, {0x84, 'a'}, {0x94, 'o'}}) {
        const Glyph& g = font_glyphs[1][code];
        const Glyph& p = font_glyphs[1][static_cast<std::uint8_t>(base)];
        int differ = 0;
        for (int r = 0; r < 24; ++r) differ += g.rows[r] != p.rows[r];
        EXPECT_GT(differ, 0) << where(1, code);
    }
}

// The accents stand on the rows the cell keeps for them: in font 1 from row 1 above the
// capitals (and the tall d) and from row 2 above the lower case; in font 2 from row 2 above
// every letter. The accent is the ink above the rows of the plain letter beneath it.
TEST(FontData, AccentsBeginOnTheirRows) {
    struct Case {
        int font;
        const char* letters;  // Kamenický
        const char* bases;    // the plain letters, one per accented letter
        int accent_top;
    };
    const Case cases[] = {
        {1, KAM("ČĎŤĚÍÄÁÉŽÓÚÜŠÝŘŇŮď"), "CDTEIAAEZOUUSYRNUd", 1},
        {1, KAM("üéäčěžöůýáíóúňšřť"), "ueacezouyaiounsrt", 2},
        {2, KAM("ČĎŤĚÍÁÉŽÓÚŠÝŘŇŮ"), "CDTEIAEZOUSYRNU", 2},
        {2, KAM("éďčěžůýáíóúňšřť"), "edcezuyaiounsrt", 2},
    };
    for (const Case& c : cases) {
        const std::string letters = c.letters, bases = c.bases;
        ASSERT_EQ(letters.size(), bases.size());
        for (std::size_t i = 0; i < letters.size(); ++i) {
            const int code = static_cast<std::uint8_t>(letters[i]);
            SCOPED_TRACE(where(c.font, code));
            // i's dot is an accent of its own: í is measured against ı's stem, the x-height.
            const int base_top = bases[i] == 'i' ? ink_rows(c.font, "u").top
                                                 : ink_rows(c.font, std::string(1, bases[i])).top;
            const Ink accented = ink_rows(c.font, letters.substr(i, 1));
            EXPECT_EQ(accented.top, c.accent_top);
            EXPECT_LT(accented.top, base_top);
        }
    }
}

// The character-display set of font 3: every glyph a 5 x 7 matrix in its 6 x 7 cell, the
// sixth column left as the gap to the next character; capitals and digits fill the matrix's
// height and (but for I and 1) its width; the lower case has its x-height and ascenders;
// g p q y close their bowls on row 4 and hang their tails to row 6; and the letters that a
// small matrix most easily confuses differ in enough pixels to tell apart at a glance.
TEST(FontData, CharacterDisplaySetIsFiveBySeven) {
    constexpr int matrix_w = 5, matrix_h = 7;
    auto glyph3 = [](char ch) -> const Glyph& {
        return font_glyphs[3][static_cast<std::uint8_t>(ch) | 0x80];
    };
    auto pixel = [](const Glyph& g, int r, int j) { return (g.rows[r] >> (15 - j)) & 1; };
    for (int code = 0xA1; code <= 0xFF; ++code) {
        const Glyph& g = font_glyphs[3][code];
        SCOPED_TRACE(where(3, code));
        EXPECT_EQ(g.width, matrix_w + 1);
        EXPECT_EQ(g.height, matrix_h);
        for (int r = 0; r < matrix_h; ++r) EXPECT_EQ(pixel(g, r, matrix_w), 0) << "row " << r;
    }

    struct Shape {
        const char* chars;
        int top, bottom;  // rows
        int left, right;  // columns, -1: not checked
    };
    const Shape shapes[] = {
        {"ABCDEFGHJKLMNOPQRSTUVWXYZ023456789", 0, 6, 0, 4},
        {"I1", 0, 6, 1, 3},
        {"acemnorsuvwxz", 2, 6, -1, -1},
        {"bdhkl", 0, 6, -1, -1},
        {"gpqy", 2, 6, -1, -1},
    };
    for (const Shape& s : shapes)
        for (const char* ch = s.chars; *ch; ++ch) {
            SCOPED_TRACE(std::string("font 3 '") + *ch + "'");
            const Glyph& g = glyph3(*ch);
            int top = 99, bottom = -1, left = 99, right = -1;
            for (int r = 0; r < matrix_h; ++r)
                for (int j = 0; j < matrix_w; ++j)
                    if (pixel(g, r, j)) {
                        top = std::min(top, r), bottom = std::max(bottom, r);
                        left = std::min(left, j), right = std::max(right, j);
                    }
            EXPECT_EQ(top, s.top);
            EXPECT_EQ(bottom, s.bottom);
            if (s.left >= 0) {
                EXPECT_EQ(left, s.left);
                EXPECT_EQ(right, s.right);
            }
        }
    for (char ch : std::string("gpqy")) {
        SCOPED_TRACE(std::string("font 3 '") + ch + "'");
        auto count = [&](int r) {
            int n = 0;
            for (int j = 0; j < matrix_w; ++j) n += pixel(glyph3(ch), r, j);
            return n;
        };
        EXPECT_GE(count(4), 3) << "the bowl closes on row 4";
        EXPECT_LE(count(5), 3) << "row 5 is the tail";
        EXPECT_LE(count(6), 3) << "row 6 is the tail";
    }

    struct Pair {
        char a, b;
        int min_differ;  // pixels
    };
    const Pair pairs[] = {
        {'M', 'W', 6}, {'M', 'H', 4}, {'M', 'N', 4}, {'W', 'H', 4}, {'W', 'N', 4},
        {'H', 'N', 4}, {'0', 'O', 3}, {'1', 'I', 3}, {'1', 'l', 3}, {'I', 'l', 2},
        {'8', 'B', 3}, {'5', 'S', 3}, {'2', 'Z', 3}, {'D', 'O', 3}, {'O', 'Q', 3},
        {'U', 'V', 3}, {'g', 'q', 3}, {'g', 'y', 3}, {'p', 'q', 4}, {'n', 'h', 2},
    };
    for (const Pair& p : pairs) {
        int differ = 0;
        for (int r = 0; r < matrix_h; ++r)
            for (int j = 0; j < matrix_w; ++j)
                differ += pixel(glyph3(p.a), r, j) != pixel(glyph3(p.b), r, j);
        EXPECT_GE(differ, p.min_differ) << p.a << " against " << p.b;
    }
}

}  // namespace
}  // namespace r47::test
