#include "link/number_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace r47::link {
namespace {

enum class Fmt { u8, s8, u16, s24, s24_milli };

struct FormatCase {
    Fmt fmt;
    std::vector<std::uint8_t> input;
    std::uint8_t glyph_offset;
    std::string text;
};

std::string formatted(const FormatCase& c) {
    char dst[64];
    std::memset(dst, 0x7E, sizeof dst);  // no stale NUL to hide a missing terminator
    const std::uint8_t* p = c.input.data();
    switch (c.fmt) {
        case Fmt::u8:
            format_u8(dst, p, c.glyph_offset);
            break;
        case Fmt::s8:
            format_s8(dst, p, c.glyph_offset);
            break;
        case Fmt::u16:
            format_u16(dst, p, c.glyph_offset);
            break;
        case Fmt::s24:
            format_s24(dst, p, c.glyph_offset);
            break;
        case Fmt::s24_milli:
            format_s24_milli(dst, p, c.glyph_offset);
            break;
    }
    return std::string(dst);
}

// Small numerals: minus AD, point AE, digits B0-B9.
std::string small(const char* ascii) {
    std::string s;
    for (const char* c = ascii; *c; ++c)
        s += static_cast<char>(static_cast<std::uint8_t>(*c) + 128);
    return s;
}

TEST(NumberText, FormatsEveryEncoding) {
    const FormatCase cases[] = {
        {Fmt::u8, {0x00}, 0, "0"},
        {Fmt::u8, {0xFF}, 0, "255"},
        {Fmt::u8, {0x07}, 0, "7"},
        {Fmt::s8, {0x7F}, 0, "127"},
        {Fmt::s8, {0xFF}, 0, "-1"},
        {Fmt::s8, {0x80}, 0, "-128"},
        {Fmt::s8, {0x00}, 0, "0"},
        {Fmt::u16, {0x12, 0x34}, 0, "4660"},
        {Fmt::u16, {0xFF, 0xFF}, 0, "65535"},
        {Fmt::u16, {0x00, 0x00}, 0, "0"},
        {Fmt::s24, {0x01, 0xE2, 0x40}, 0, "123456"},
        {Fmt::s24, {0xFF, 0xFF, 0xFF}, 0, "-1"},
        {Fmt::s24, {0x80, 0x00, 0x00}, 0, "-8388608"},
        {Fmt::s24, {0x7F, 0xFF, 0xFF}, 0, "8388607"},
        {Fmt::s24, {0x00, 0x00, 0x00}, 0, "0"},
        {Fmt::s24_milli, {0x00, 0x04, 0xD2}, 0, "1.234"},
        {Fmt::s24_milli, {0x00, 0x00, 0x05}, 0, "0.005"},
        {Fmt::s24_milli, {0x00, 0x00, 0x00}, 0, "0.000"},
        {Fmt::s24_milli, {0xFF, 0xFF, 0xFF}, 0, "-0.001"},
        {Fmt::s24_milli, {0xFF, 0xFB, 0x2E}, 0, "-1.234"},
        {Fmt::s24_milli, {0xFF, 0xFE, 0x0C}, 0, "-0.500"},
        {Fmt::s24_milli, {0x0F, 0x42, 0x40}, 0, "1000.000"},
        {Fmt::s24_milli, {0x80, 0x00, 0x00}, 0, "-8388.608"},
        {Fmt::s24_milli, {0x7F, 0xFF, 0xFF}, 0, "8388.607"},
        {Fmt::s24_milli, {0x00, 0x04, 0xD2}, 128, "\xB1\xAE\xB2\xB3\xB4"},
        {Fmt::s24_milli, {0xFF, 0xFF, 0xFB}, 128, "\xAD\xB0\xAE\xB0\xB0\xB5"},
        {Fmt::s24, {0xFF, 0xFE, 0x1D}, 128, small("-483")},
        {Fmt::s8, {0x80}, 128, small("-128")},
        {Fmt::u8, {0xC8}, 128, small("200")},
        {Fmt::u16, {0x30, 0x39}, 128, small("12345")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatted(c), c.text) << "format " << static_cast<int>(c.fmt) << " offset "
                                        << int(c.glyph_offset) << " first byte " << int(c.input[0]);
    }
}

TEST(NumberText, FormatsThirtyTwoBitThousandths) {
    struct Case {
        std::int32_t v;
        std::uint8_t glyph_offset;
        std::string text;
    };
    const Case cases[] = {
        {1500, 0, "1.500"},
        {-250, 0, "-0.250"},
        {0, 0, "0.000"},
        // The widest a difference of two 24-bit values gets.
        {16777215, 0, "16777.215"},
        {-16777215, 0, "-16777.215"},
        {-7, 128, small("-0.007")},
        // Far outside what callers pass, but still a text and no overflow.
        {INT32_MIN, 0, "-2147483.648"},
    };
    for (const auto& c : cases) {
        char dst[64];
        std::memset(dst, 0x7E, sizeof dst);
        format_s32_milli(dst, c.v, c.glyph_offset);
        EXPECT_EQ(std::string(dst), c.text) << c.v;
    }
}

TEST(NumberText, DecodesSigned24BitBigEndian) {
    struct Case {
        std::uint8_t b[3];
        std::int32_t v;
    };
    const Case cases[] = {
        {{0x00, 0x00, 0x00}, 0},        {{0x01, 0xE2, 0x40}, 123456}, {{0x7F, 0xFF, 0xFF}, 8388607},
        {{0x80, 0x00, 0x00}, -8388608}, {{0xFF, 0xFF, 0xFF}, -1},     {{0xFF, 0xFB, 0x2E}, -1234},
        {{0x00, 0x80, 0x00}, 32768},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_s24(c.b), c.v) << c.v;
}

TEST(NumberText, CopyUntilStopsAtDelimiterOrEnd) {
    struct Case {
        const char* src;
        char delimiter;
        std::string copied;
        std::uint8_t count;
    };
    const Case cases[] = {
        {"FV=", '=', "FV", 2},
        {"ABI", '=', "ABI", 3},
        {"", '=', "", 0},
        {"=X", '=', "", 0},
        {"Erste Zeile\rZweite", '\r', "Erste Zeile", 11},
    };
    for (const auto& c : cases) {
        char dst[64];
        std::memset(dst, 0x7E, sizeof dst);
        EXPECT_EQ(copy_until(dst, c.src, c.delimiter), c.count) << c.src;
        EXPECT_EQ(std::string(dst), c.copied) << c.src;
    }
}

TEST(NumberText, CopyUntilSplitsATwoLineMessage) {
    const char msg[] = "Achse\rgesperrt";
    char first[64];
    std::uint8_t n = copy_until(first, msg, '\r');
    ASSERT_NE(msg[n], 0);
    char second[64];
    copy_until(second, msg + n + 1, '\r');
    EXPECT_STREQ(first, "Achse");
    EXPECT_STREQ(second, "gesperrt");
}

TEST(NumberText, CopyUntilNeverCountsPast255) {
    std::string longer(300, 'x');
    std::vector<char> dst(301, 0x7E);
    EXPECT_EQ(copy_until(dst.data(), longer.c_str(), '='), 255);
    EXPECT_EQ(std::strlen(dst.data()), 255u);
}

TEST(NumberText, CopiesAndAppendsStrings) {
    char dst[32];
    std::memset(dst, 0x7E, sizeof dst);
    string_copy(dst, "SD=");
    EXPECT_STREQ(dst, "SD=");
    string_append(dst, "12.500");
    EXPECT_STREQ(dst, "SD=12.500");
    string_append(dst, "");
    EXPECT_STREQ(dst, "SD=12.500");
    string_copy(dst, "");
    EXPECT_STREQ(dst, "");
}

}  // namespace
}  // namespace r47::link
