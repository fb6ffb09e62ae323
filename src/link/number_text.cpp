#include "link/number_text.h"

namespace r47::link {

namespace {

constexpr std::uint8_t minus_sign = 0x2D;
constexpr std::uint8_t decimal_point = 0x2E;
constexpr std::uint8_t digit_zero = 0x30;

// Builds a number text least significant digit first, then turns the digits round in place.
// The sign stays in front: it is written before any digit and left out of the reversal.
class NumberWriter {
  public:
    NumberWriter(char* dst, std::uint8_t glyph_offset) : dst_(dst), offset_(glyph_offset) {}

    void put(std::uint8_t c) {
        dst_[n_++] = static_cast<char>(static_cast<std::uint8_t>(c + offset_));
    }

    // Takes the sign of v and returns its magnitude; unsigned arithmetic, so even the most
    // negative value has one.
    std::uint32_t sign_of(std::int32_t v) {
        if (v >= 0) return static_cast<std::uint32_t>(v);
        put(minus_sign);
        first_digit_ = n_;
        return 0u - static_cast<std::uint32_t>(v);
    }

    // At least one digit: 0 gives "0".
    void digits(std::uint32_t v) {
        do {
            put(static_cast<std::uint8_t>(digit_zero + v % 10));
            v /= 10;
        } while (v != 0);
    }

    // Exactly three digits, the thousandths; returns what is left for the integer part.
    std::uint32_t fraction(std::uint32_t v) {
        for (int i = 0; i < 3; ++i) {
            put(static_cast<std::uint8_t>(digit_zero + v % 10));
            v /= 10;
        }
        put(decimal_point);
        return v;
    }

    void finish() {
        dst_[n_] = 0;
        for (int i = first_digit_, j = n_ - 1; i < j; ++i, --j) {
            char t = dst_[i];
            dst_[i] = dst_[j];
            dst_[j] = t;
        }
    }

  private:
    char* dst_;
    std::uint8_t offset_;
    int n_ = 0;
    int first_digit_ = 0;
};

void format_integer(char* dst, std::int32_t v, std::uint8_t glyph_offset) {
    NumberWriter w(dst, glyph_offset);
    w.digits(w.sign_of(v));
    w.finish();
}

}  // namespace

std::int32_t decode_s24(const std::uint8_t* p) {
    std::uint32_t v =
        (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
    if (v & 0x800000u) v |= 0xFF000000u;
    return static_cast<std::int32_t>(v);
}

void format_u8(char* dst, const std::uint8_t* p, std::uint8_t glyph_offset) {
    format_integer(dst, p[0], glyph_offset);
}

void format_s8(char* dst, const std::uint8_t* p, std::uint8_t glyph_offset) {
    format_integer(dst, static_cast<std::int8_t>(p[0]), glyph_offset);
}

void format_u16(char* dst, const std::uint8_t* p, std::uint8_t glyph_offset) {
    format_integer(dst, static_cast<std::int32_t>((p[0] << 8) | p[1]), glyph_offset);
}

void format_s24(char* dst, const std::uint8_t* p, std::uint8_t glyph_offset) {
    format_integer(dst, decode_s24(p), glyph_offset);
}

void format_s24_milli(char* dst, const std::uint8_t* p, std::uint8_t glyph_offset) {
    format_s32_milli(dst, decode_s24(p), glyph_offset);
}

void format_s32_milli(char* dst, std::int32_t v, std::uint8_t glyph_offset) {
    NumberWriter w(dst, glyph_offset);
    w.digits(w.fraction(w.sign_of(v)));
    w.finish();
}

std::uint8_t copy_until(char* dst, const char* src, char delimiter) {
    // The count is a byte: a longer first part is cut at 255 rather than wrapping the count.
    std::uint8_t n = 0;
    while (n < 255 && src[n] != 0 && src[n] != delimiter) {
        dst[n] = src[n];
        ++n;
    }
    dst[n] = 0;
    return n;
}

void string_copy(char* dst, const char* src) {
    while ((*dst++ = *src++) != 0) {
    }
}

void string_append(char* dst, const char* src) {
    while (*dst != 0) ++dst;
    string_copy(dst, src);
}

}  // namespace r47::link
