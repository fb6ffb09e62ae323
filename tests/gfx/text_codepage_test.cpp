// The compile-time converter from UTF-8 source text to the fonts' code page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gfx/codepage.h"
#include "gfx/font.h"

namespace r47::test {
namespace {

// A literal the converter refuses is not a constant expression, so it cannot instantiate this.
template <gfx::FixedString S>
concept Converts = requires {
    typename std::integral_constant<std::size_t, gfx::detail::convert(S.chars).length>;
};

static_assert(Converts<"Während">);
static_assert(Converts<"Příliš žluťoučký kůň">);
static_assert(!Converts<"€">);     // outside the code page
static_assert(!Converts<"Öl">);    // in the code page, but no font draws it
static_assert(!Converts<"±5">);    // its code holds the ticked check box in font 1
static_assert(!Converts<"«x»">);   // their codes hold small signs
static_assert(!Converts<"\xC3">);  // a sequence cut short
static_assert(!Converts<"\xFF">);  // not UTF-8

TEST(Codepage, EveryLetterOfTheTextsHasItsCode) {
    struct Case {
        const char* converted;
        const char* bytes;
    };
    const Case cases[] = {
        {KAM("ČüéďäĎŤčěĚÍÄÁÉžŽöÓůÚýÜŠÝŘťáíóúňŇŮšř"),
         "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8B\x8E\x8F\x90\x91\x92\x94\x95\x96\x97\x98"
         "\x9A\x9B\x9D\x9E\x9F\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA8\xA9"},
        {KAM("ß"), "\xE1"},
        {KAM("Während"), "W\x84hrend"},
        {KAM("ERROR 22: Äußerste Tischlage"), "ERROR 22: \x8E\x75\xE1\x65rste Tischlage"},
        {KAM("P20 = min. průměr kotouče"), "P20 = min. pr\x96m\x88r kotou\x87\x65"},
        {KAM("Leistungsspannung ist aus\rDrück GO"), "Leistungsspannung ist aus\rDr\x81\x63k GO"},
        {KAM("GO\x03TO"), "GO\x03TO"},  // blanks and \r pass through
        {KAM(""), ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.converted, c.bytes);
}

// Every letter the converter produces is a letter of the text font, and every glyph of the
// font's national set is reachable from source text.
TEST(Codepage, TheConvertibleLettersAreExactlyTheNationalSetOfTheTextFont) {
    int reachable = 0;
    for (const gfx::NationalLetter& l : gfx::national_letters) {
        const gfx::Glyph& g = gfx::font_glyphs[1][l.code];
        EXPECT_EQ(g.height, 12) << int(l.code);
        EXPECT_GE(g.width, 6) << int(l.code);
        ++reachable;
    }
    int held = 0;
    for (int c = 0x80; c < 0xB0; ++c) held += gfx::font_glyphs[1][c].height == 12;
    EXPECT_EQ(reachable, held + 1);  // and ß at 0xE1
}

}  // namespace
}  // namespace r47::test
