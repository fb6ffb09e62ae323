#include "gfx/panel.h"

#include "gfx/cells.h"
#include "gfx/display_mode.h"
#include "gfx/pictures.h"
#include "gfx/primitives.h"

namespace r47::gfx {

std::uint16_t last_indicator_state[5] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

namespace {

constexpr int bezel_top = 104, bezel_bottom = 375;
constexpr int dial_top = 181, dial_column = 56;
constexpr int button_top = 126, button_pitch = 60, button_column = 46;
constexpr int knob_top = 234, knob_column = 61;
constexpr std::uint16_t window_address = 9602;  // screen x 16, y 120

// Eight pixels of one colour in plane form.
constexpr PlaneCell solid(std::uint8_t colour) {
    PlaneCell cell = 0;
    for (int k = 0; k < 4; ++k)
        if (colour & (1u << k)) cell |= PlaneCell{0xFF} << (8 * k);
    return cell;
}

// Four pixels of one colour, then four of another.
constexpr PlaneCell halves(std::uint8_t left, std::uint8_t right) {
    return (solid(left) & 0xF0F0F0F0u) | (solid(right) & 0x0F0F0F0Fu);
}

bool is_bar_row(int y) {
    for (int bar = 0; bar < 4; ++bar)
        if (y >= 140 + 60 * bar && y <= 159 + 60 * bar) return true;
    return false;
}

// One 8-pixel group of the bezel band. The frames are 4 pixels wide and start on half-byte
// boundaries, so every group is one colour or two halves.
PlaneCell bezel_cell(int y, int column) {
    bool outer_rows = y >= 112 && y <= 367;
    bool inner_rows = y >= 116 && y <= 363;
    if (outer_rows && column >= 1 && column <= 42) {
        if (!inner_rows) return solid(2);  // the outer frame's top and bottom rows
        if (column == 1) return halves(2, 0);
        if (column == 42) return halves(0, 2);
        return solid(0);  // the inner frame, and the window until the first copy
    }
    if (is_bar_row(y)) {
        if (column == 43) return halves(14, 1);
        if (column == 44) return solid(1);
        if (column == 45) return halves(1, 14);
    }
    return solid(14);
}

void draw_picture(const PlaneCell* cells, int top, int column, int rows, int columns) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            write_cell_planes(static_cast<std::uint16_t>(row_pitch * (top + r) + column + c),
                              *cells++);
}

}  // namespace

int panel_start() {
    if (cell_banks_allocate() != 0) return 1;
    // A display that will not take mode 12h leaves the old mode; the caller looks at the mode.
    set_display_mode(panel_palette);
    for (int y = bezel_top; y <= bezel_bottom; ++y)
        for (int column = 0; column < 80; ++column)
            write_cell_planes(static_cast<std::uint16_t>(row_pitch * y + column),
                              bezel_cell(y, column));
    draw_picture(dial_picture, dial_top, dial_column, dial_height, dial_width / 8);
    return 0;
}

void panel_stop() {
    restore_display_mode();
    cell_banks_free();
}

void update_panel_indicators(std::uint16_t f1, std::uint16_t f2, std::uint16_t f3, std::uint16_t f4,
                             std::uint16_t selector) {
    const std::uint16_t keys[4] = {f1, f2, f3, f4};
    for (int i = 0; i < 4; ++i) {
        if (keys[i] == last_indicator_state[i]) continue;
        last_indicator_state[i] = keys[i];
        draw_picture(button_pictures[2 * i + keys[i]], button_top + button_pitch * i, button_column,
                     button_height, button_width / 8);
    }
    if (selector != last_indicator_state[4]) {
        last_indicator_state[4] = selector;
        draw_picture(selector_pictures[selector], knob_top, knob_column, knob_height,
                     knob_width / 8);
    }
}

void copy_canvas_to_screen() {
    if (pixels_held) return;
    copy_canvas_block(window_address, canvas_base);
}

void clear_canvas(std::uint8_t colour) {
    if (pixels_held) return;
    PlaneCell cell = solid(colour);
    for (int row = 0; row < 240; ++row)
        for (int column = 0; column < 40; ++column)
            write_cell_planes(static_cast<std::uint16_t>(canvas_base + row_pitch * row + column),
                              cell);
}

void draw_mono_bitmap(std::uint8_t column, std::uint8_t y, const std::uint8_t* bitmap) {
    draw_mono_bits(column, y, bitmap + 3, bitmap[0], bitmap[1], bitmap[2]);
}

void panel_power_on() {
    for (auto& v : last_indicator_state) v = 0xFFFF;
}

}  // namespace r47::gfx
