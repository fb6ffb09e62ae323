#include "gfx/text.h"

#include "gfx/font.h"
#include "gfx/primitives.h"
#include "platform/machine.h"

namespace r47::gfx {

namespace {

constexpr std::uint16_t sequencer = 0x3C4;
constexpr std::uint16_t graphics = 0x3CE;

// Longest text the operations look at; a missing NUL never runs them off into memory.
constexpr int max_text = 256;

void set_register(std::uint16_t port, std::uint8_t index, std::uint8_t value) {
    platform::out16(port, static_cast<std::uint16_t>(index | value << 8));
}

// One masked byte in write mode 3: the read loads the latches, the written bits (within the
// bit mask) take the set/reset colour, all other pixels keep what the latches hold.
void write_masked(std::uint16_t address, std::uint8_t mask, std::uint8_t bits) {
    set_register(graphics, 8, mask);
    platform::video_read(address);
    platform::video_write(address, bits);
}

// The three bytes of one row at the glyph's column shift, or of the cell's masks.
struct RowBytes {
    std::uint8_t b[3];
};

// The row word rotated right by the shift: its high byte lands at column x, its low byte at
// x + 8, and the bits that wrapped round are the high byte again at x + 16.
RowBytes row_bytes(std::uint16_t word, unsigned shift) {
    auto rotated = static_cast<std::uint16_t>(word >> shift | word << ((16 - shift) & 15));
    auto high = static_cast<std::uint8_t>(rotated >> 8);
    auto low = static_cast<std::uint8_t>(rotated);
    return {{high, low, high}};
}

// The w leftmost bits of a 16-bit row, placed in bits 23-8 of a 24-bit value and shifted
// right by the shift: one mask byte for each of the three addresses.
RowBytes cell_masks(unsigned width, unsigned shift) {
    std::uint32_t bits = (0xFFFFu << (16 - width)) & 0xFFFFu;
    std::uint32_t m = (bits << 8) >> shift;
    return {{static_cast<std::uint8_t>(m >> 16), static_cast<std::uint8_t>(m >> 8),
             static_cast<std::uint8_t>(m)}};
}

// A row's bytes at the three addresses, stopping at the first byte whose mask is empty.
void write_row(std::uint16_t address, const RowBytes& masks, const RowBytes& bits) {
    for (int i = 0; i < 3 && masks.b[i] != 0; ++i)
        write_masked(static_cast<std::uint16_t>(address + i), masks.b[i], bits.b[i]);
}

int text_length(const char* text) {
    int n = 0;
    while (n < max_text && text[n] != '\0') ++n;
    return n;
}

}  // namespace

std::int16_t draw_glyph_cell(std::int16_t x, std::uint8_t y, std::uint8_t code,
                             std::uint8_t font_id, std::uint8_t colour, std::int16_t background) {
    const Glyph& g = glyph_of(font_id, code);
    auto next = static_cast<std::int16_t>(x + g.width);
    if (g.width == 0 || g.height == 0 || pixels_held) return next;

    set_register(sequencer, 2, 0x0F);  // map mask: all planes
    set_register(graphics, 5, 0x03);   // write mode 3
    set_register(graphics, 3, 0x00);   // replace, no rotation
    set_register(graphics, 1, 0x0F);   // enable set/reset
    set_register(graphics, 0, colour);

    auto shift = static_cast<unsigned>(x & 7);
    RowBytes masks = cell_masks(g.width, shift);
    auto address = static_cast<std::uint16_t>(canvas_base + 80 * y + (x >> 3));
    for (int r = 0; r < g.height; ++r, address = static_cast<std::uint16_t>(address + 80)) {
        std::uint16_t word = g.rows[r];
        if (background >= 0) {
            set_register(graphics, 0, static_cast<std::uint8_t>(background));
            write_row(address, masks, row_bytes(static_cast<std::uint16_t>(~word), shift));
            set_register(graphics, 0, colour);
        }
        write_row(address, masks, row_bytes(word, shift));
    }
    return next;
}

std::int16_t draw_glyph(std::int16_t x, std::uint8_t y, std::uint8_t code, std::uint8_t font_id,
                        std::uint8_t colour) {
    return draw_glyph_cell(x, y, code, font_id, colour, -1);
}

void draw_text(std::int16_t x, std::uint8_t y, const char* text, std::uint8_t font_id,
               std::uint8_t colour) {
    int n = text_length(text);
    for (int i = 0; i < n; ++i)
        x = draw_glyph(x, y, static_cast<std::uint8_t>(text[i]), font_id, colour);
}

std::uint16_t text_width(const char* text, std::uint8_t font_id) {
    int n = text_length(text);
    std::uint16_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum = static_cast<std::uint16_t>(
            sum + glyph_of(font_id, static_cast<std::uint8_t>(text[i])).width);
    return sum == 0 ? 0 : static_cast<std::uint16_t>(sum - 1);
}

void draw_text_centred(std::int16_t x, std::uint8_t y, const char* text, std::uint8_t font_id,
                       std::uint8_t colour) {
    auto half = static_cast<std::uint16_t>(text_width(text, font_id) >> 1);
    draw_text(static_cast<std::int16_t>(x - half + 1), y, text, font_id, colour);
}

void draw_text_right(std::int16_t x, std::uint8_t y, const char* text, std::uint8_t font_id,
                     std::uint8_t colour) {
    draw_text(static_cast<std::int16_t>(x - text_width(text, font_id)), y, text, font_id, colour);
}

}  // namespace r47::gfx
