#include "ui/boxes.h"

#include "gfx/primitives.h"
#include "ui/style.h"

namespace r47::ui {

using gfx::draw_hline;
using gfx::draw_vline;
using gfx::fill_box;

namespace {

// The lit edges go last, so the corners where they meet the shaded edges come out white.
void bevel(std::int16_t x1, std::uint8_t y1, std::int16_t x2, std::uint8_t y2, std::uint8_t shade) {
    draw_hline(x1, x2, y2, shade);
    draw_vline(x2, y1, y2, shade);
    draw_hline(x1, x2, y1, white);
    draw_vline(x1, y1, y2, white);
}

}  // namespace

void draw_raised_box(std::int16_t x1, std::uint8_t y1, std::int16_t x2, std::uint8_t y2,
                     std::uint8_t colour) {
    fill_box(x1, y1, x2, y2, colour);
    // Light grey sits at the top of the palette's grey pair, so its shade is the dark grey.
    bevel(x1, y1, x2, y2, colour == light_grey ? dark_grey : static_cast<std::uint8_t>(colour - 1));
}

void draw_shadow_box(std::int16_t x1, std::uint8_t y1, std::int16_t x2, std::uint8_t y2,
                     std::uint8_t colour) {
    fill_box(static_cast<std::int16_t>(x1 + 4), static_cast<std::uint8_t>(y1 + 4),
             static_cast<std::int16_t>(x2 + 4), static_cast<std::uint8_t>(y2 + 4), dark_grey);
    fill_box(x1, y1, x2, y2, colour);
    bevel(x1, y1, x2, y2, static_cast<std::uint8_t>(colour - 1));
}

void draw_sunken_box(std::int16_t x1, std::uint8_t y1, std::int16_t x2, std::uint8_t y2) {
    const auto xi1 = static_cast<std::int16_t>(x1 + 1);
    const auto xi2 = static_cast<std::int16_t>(x2 - 1);
    const auto yi1 = static_cast<std::uint8_t>(y1 + 1);
    const auto yi2 = static_cast<std::uint8_t>(y2 - 1);
    fill_box(x1, y1, x2, y2, white);
    draw_hline(x1, x2, y1, dark_grey);
    draw_vline(x1, y1, y2, dark_grey);
    draw_hline(xi1, xi2, yi2, light_grey);
    draw_vline(xi2, yi1, yi2, light_grey);
    draw_hline(xi1, xi2, yi1, black);
    draw_vline(xi1, yi1, yi2, black);
}

void draw_engraved_frame(std::int16_t x1, std::uint8_t y1, std::int16_t x2, std::uint8_t y2) {
    draw_hline(x1, x2, y1, dark_grey);
    draw_vline(x1, y1, y2, dark_grey);
    draw_vline(x2, y1, y2, dark_grey);
    draw_hline(x1, x2, y2, dark_grey);
    const auto xo1 = static_cast<std::int16_t>(x1 + 1);
    const auto xo2 = static_cast<std::int16_t>(x2 + 1);
    const auto yo1 = static_cast<std::uint8_t>(y1 + 1);
    const auto yo2 = static_cast<std::uint8_t>(y2 + 1);
    draw_hline(xo1, xo2, yo1, white);
    draw_vline(xo1, yo1, yo2, white);
    draw_vline(xo2, yo1, yo2, white);
    draw_hline(xo1, xo2, yo2, white);
}

}  // namespace r47::ui
