// Texts are written in the source as readable UTF-8 and reach the fonts as Kamenický bytes:
//
//     const char* t = KAM("Während");   // "W" 0x84 "hrend", NUL-terminated, static storage
//
// The conversion runs at compile time; a character outside the code page does not compile.
// \r (0x0D, the line separator of two-line messages) and the blanks 0x01-0x0F pass through as
// written ("GO\x03TO").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace r47::gfx {

// A string literal as a template argument.
template <std::size_t N>
struct FixedString {
    char chars[N]{};
    constexpr FixedString(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) chars[i] = s[i];
    }
    static constexpr std::size_t size = N;  // including the NUL
};

// Kamenický code of a Unicode code point, or -1 when the code page has none.
constexpr int kamenicky_code(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    // 0x80-0xAB: the Czech and Slovak letters (the rest of the upper half as in code page 437).
    constexpr char32_t upper[] = {
        U'Č', U'ü', U'é', U'ď', U'ä', U'Ď', U'Ť', U'č', U'ě', U'Ě', U'Ĺ', U'Í', U'ľ', U'ĺ', U'Ä', U'Á',
        U'É', U'ž', U'Ž', U'ô', U'ö', U'Ó', U'ů', U'Ú', U'ý', U'Ö', U'Ü', U'Š', U'Ľ', U'Ý', U'Ř', U'ť',
        U'á', U'í', U'ó', U'ú', U'ň', U'Ň', U'Ů', U'Ô', U'š', U'ř', U'ŕ', U'Ŕ', U'¼', U'¡', U'«', U'»',
    };
    for (int i = 0; i < 48; ++i)
        if (upper[i] == cp) return 0x80 + i;
    switch (cp) {
        case U'ß': return 0xE1;
        case U'µ': return 0xE6;
        case U'°': return 0xF8;
        case U'±': return 0xF1;
        case U'²': return 0xFD;
        case U'·': return 0xFA;
        default: return -1;
    }
}

namespace detail {

template <std::size_t N>
struct Converted {
    std::array<char, N> bytes{};
    std::size_t length = 0;
};

// Throwing in a constant expression is a compile error: that is the point.
struct NotInCodePage {};

template <std::size_t N>
constexpr Converted<N> convert(const char (&s)[N]) {
    Converted<N> out{};
    std::size_t i = 0;
    while (i + 1 < N && s[i] != '\0') {
        auto b = static_cast<unsigned char>(s[i]);
        char32_t cp = 0;
        int extra = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            extra = 3;
        } else {
            throw NotInCodePage{};
        }
        ++i;
        for (int k = 0; k < extra; ++k, ++i) {
            if (i + 1 >= N) throw NotInCodePage{};
            auto c = static_cast<unsigned char>(s[i]);
            if ((c & 0xC0) != 0x80) throw NotInCodePage{};
            cp = (cp << 6) | (c & 0x3F);
        }
        int code = kamenicky_code(cp);
        if (code < 0) throw NotInCodePage{};
        out.bytes[out.length++] = static_cast<char>(code);
    }
    out.bytes[out.length] = '\0';
    return out;
}

template <FixedString S>
struct Kam {
    static constexpr auto converted = convert(S.chars);
    static constexpr std::array<char, S.size> value = converted.bytes;
};

}  // namespace detail

// True when every character of the literal has a Kamenický code (for tests of the converter).
template <std::size_t N>
constexpr bool in_code_page(const char (&s)[N]) {
    std::size_t i = 0;
    while (i + 1 < N && s[i] != '\0') {
        auto b = static_cast<unsigned char>(s[i]);
        char32_t cp = 0;
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : 3;
        cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        ++i;
        for (int k = 0; k < extra; ++k, ++i) {
            if (i + 1 >= N) return false;
            cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        }
        if (kamenicky_code(cp) < 0) return false;
    }
    return true;
}

}  // namespace r47::gfx

#define KAM(literal) (::r47::gfx::detail::Kam<::r47::gfx::FixedString{literal}>::value.data())
