#include "ui/widgets.h"

#include "gfx/panel.h"
#include "gfx/primitives.h"
#include "gfx/text.h"
#include "link/state_image.h"
#include "protocol/protocol.h"
#include "ui/boxes.h"
#include "ui/style.h"

namespace r47::ui {

namespace {

// The character-display font carries the printable characters 0x20-0x7F at code + 0x80; any
// other byte the controller sends shows as its blank cell.
constexpr std::uint8_t display_blank = 0xA0;

std::uint8_t display_glyph(std::uint8_t byte) {
    return byte >= 0x20 && byte <= 0x7F ? static_cast<std::uint8_t>(byte + 0x80) : display_blank;
}

}  // namespace

void draw_canvas_frame() {
    gfx::clear_canvas(light_grey);
    gfx::draw_hline(0, 319, 239, dark_grey);
    gfx::draw_vline(319, 0, 239, dark_grey);
    gfx::draw_hline(0, 319, 0, white);
    gfx::draw_vline(0, 0, 239, white);
}

void draw_popup_panel() {
    draw_sunken_box(8, 8, 261, 195);
}

void draw_title_box_left(const char* text) {
    draw_shadow_box(10, 10, 50, 50, cyan);
    gfx::draw_text_centred(30, 18, text, font_large, black);
}

void draw_title_box_right(const char* text) {
    draw_shadow_box(60, 10, 100, 50, yellow);
    gfx::draw_text_centred(80, 18, text, font_large, black);
}

void draw_value_box(std::int16_t x, std::uint8_t y, const char* label, const char* value) {
    const auto x_in = static_cast<std::int16_t>(x + 5);
    const auto y_in = static_cast<std::uint8_t>(y + 5);
    draw_sunken_box(x, y, static_cast<std::int16_t>(x + 130), static_cast<std::uint8_t>(y + 23));
    gfx::draw_text(x_in, y_in, label, font_large, black);
    gfx::draw_text_right(static_cast<std::int16_t>(x + 127), y_in, value, font_large, black);
}

void draw_small_value_box(std::int16_t x, std::uint8_t y, const char* caption, const char* value) {
    draw_sunken_box(x, y, static_cast<std::int16_t>(x + 50), static_cast<std::uint8_t>(y + 14));
    gfx::draw_text(static_cast<std::int16_t>(x + 2), static_cast<std::uint8_t>(y - 12), caption,
                   font_list, black);
    gfx::draw_text_centred(static_cast<std::int16_t>(x + 25), static_cast<std::uint8_t>(y + 4),
                           value, font_small, black);
}

void draw_text_line_box(std::int16_t x, std::uint8_t y, std::uint16_t width, const char* text) {
    draw_sunken_box(x, y, static_cast<std::int16_t>(x + width), static_cast<std::uint8_t>(y + 16));
    gfx::draw_text(static_cast<std::int16_t>(x + 5), static_cast<std::uint8_t>(y + 2), text,
                   font_list, black);
}

void draw_diag_text_box(std::int16_t x, std::uint8_t y) {
    gfx::fill_box(static_cast<std::int16_t>(x + 2), static_cast<std::uint8_t>(y + 2),
                  static_cast<std::int16_t>(x + 100), static_cast<std::uint8_t>(y + 21), green);
    const auto x_end = static_cast<std::int16_t>(x + 102);
    const auto y_end = static_cast<std::uint8_t>(y + 23);
    // A black border two pixels wide.
    constexpr int rows[] = {0, 1, 22, 23};
    constexpr int columns[] = {0, 1, 101, 102};
    for (int d : rows) gfx::draw_hline(x, x_end, static_cast<std::uint8_t>(y + d), black);
    for (int d : columns) gfx::draw_vline(static_cast<std::int16_t>(x + d), y, y_end, black);
    // Fixed 6-pixel cells, like the character display the controller writes these lines for.
    for (std::size_t i = 0; i < protocol::diag_line_size; ++i) {
        const auto cx = static_cast<std::int16_t>(x + 4 + 6 * static_cast<int>(i));
        gfx::draw_glyph(cx, static_cast<std::uint8_t>(y + 4),
                        display_glyph(link::state[protocol::diag_line_1 + i]), font_symbols, black);
        gfx::draw_glyph(cx, static_cast<std::uint8_t>(y + 13),
                        display_glyph(link::state[protocol::diag_line_2 + i]), font_symbols, black);
    }
}

}  // namespace r47::ui
