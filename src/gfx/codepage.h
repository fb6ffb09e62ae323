// Texts are written in the source as readable UTF-8 and reach the fonts as Kamenický bytes:
//
//     const char* t = KAM("Während");   // "W" 0x84 "hrend", NUL-terminated, static storage
//
// The conversion runs at compile time; a character that no font holds does not compile.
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

// The letters above ASCII that the fonts hold, at their Kamenický codes: the Czech and German
// letters of the text font, and ß. The code page has a few more (Ĺ ľ ĺ ô Ö Ľ Ô ŕ Ŕ and some
// signs), but no font draws them there, so a text with one would silently lose it, or show the
// small digit or check box that sits at that code: they do not convert.
struct NationalLetter {
    char32_t code_point;
    std::uint8_t code;
};
inline constexpr NationalLetter national_letters[] = {
    {U'Č', 0x80}, {U'ü', 0x81}, {U'é', 0x82}, {U'ď', 0x83}, {U'ä', 0x84}, {U'Ď', 0x85},
    {U'Ť', 0x86}, {U'č', 0x87}, {U'ě', 0x88}, {U'Ě', 0x89}, {U'Í', 0x8B}, {U'Ä', 0x8E},
    {U'Á', 0x8F}, {U'É', 0x90}, {U'ž', 0x91}, {U'Ž', 0x92}, {U'ö', 0x94}, {U'Ó', 0x95},
    {U'ů', 0x96}, {U'Ú', 0x97}, {U'ý', 0x98}, {U'Ü', 0x9A}, {U'Š', 0x9B}, {U'Ý', 0x9D},
    {U'Ř', 0x9E}, {U'ť', 0x9F}, {U'á', 0xA0}, {U'í', 0xA1}, {U'ó', 0xA2}, {U'ú', 0xA3},
    {U'ň', 0xA4}, {U'Ň', 0xA5}, {U'Ů', 0xA6}, {U'š', 0xA8}, {U'ř', 0xA9}, {U'ß', 0xE1},
};

// Kamenický code of a Unicode code point, or -1 when no font holds it.
constexpr int kamenicky_code(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    for (const NationalLetter& l : national_letters)
        if (l.code_point == cp) return l.code;
    return -1;
}

// The other way: the Unicode code point of a Kamenický code, for texts leaving the terminal.
// Codes above ASCII that hold no letter (the fonts keep small digits and signs there) give
// U+FFFD, the replacement character.
constexpr char32_t kamenicky_code_point(std::uint8_t code) {
    if (code < 0x80) return code;
    for (const NationalLetter& l : national_letters)
        if (l.code == code) return l.code_point;
    return U'\uFFFD';
}

// Decodes the UTF-8 character at s[i] (i advances past it) and returns its code, or -1 for a
// character no font holds or a malformed sequence. n is the array size, NUL included.
constexpr int next_code(const char* s, std::size_t n, std::size_t& i) {
    auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) return -1;
    char32_t cp = b & (0x3F >> extra);
    for (int k = 0; k < extra; ++k, ++i) {
        if (i + 1 >= n) return -1;
        auto c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (c & 0x3F);
    }
    return kamenicky_code(cp);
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
        int code = next_code(s, N, i);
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

}  // namespace r47::gfx

#define KAM(literal) (::r47::gfx::detail::Kam<::r47::gfx::FixedString{literal}>::value.data())
