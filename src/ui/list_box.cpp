#include "ui/list_box.h"

#include "gfx/primitives.h"
#include "gfx/text.h"
#include "ui/boxes.h"
#include "ui/style.h"

namespace r47::ui {

namespace {

constexpr std::uint8_t row_pitch = 13;
constexpr std::uint8_t track_colour = light_grey;
constexpr std::uint8_t thumb_colour = light_grey;

struct Highlight {
    std::uint8_t bar;
    std::uint8_t text;
};
constexpr Highlight view_colours{blue, white};
constexpr Highlight edit_colours{yellow, red};

struct Items {
    const char* const* labels;
    const char* const* values;
};

// The value keeps to the right edge beside a label; alone it takes the label's place.
void draw_item(const Items& items, std::uint8_t i, std::int16_t x, std::uint8_t ty,
               std::int16_t right, std::uint8_t colour) {
    const char* label = items.labels != nullptr ? items.labels[i] : nullptr;
    const char* value = items.values != nullptr ? items.values[i] : nullptr;
    const auto left = static_cast<std::int16_t>(x + 5);
    if (label != nullptr) gfx::draw_text(left, ty, label, font_list, colour);
    if (value == nullptr) return;
    if (label != nullptr)
        gfx::draw_text_right(right, ty, value, font_list, colour);
    else
        gfx::draw_text(left, ty, value, font_list, colour);
}

std::uint8_t row_top(std::uint8_t y, int row) {
    return static_cast<std::uint8_t>(y + row_pitch * row + 2);
}

}  // namespace

void draw_list_box(std::int16_t x, std::uint8_t y, std::uint16_t width, std::uint8_t rows,
                   const char* const* labels, const char* const* values, std::uint8_t count,
                   std::uint8_t selected, std::uint8_t* scroll, std::uint8_t edit) {
    const Items items{labels, values};
    const Highlight colours = edit != 0 ? edit_colours : view_colours;
    const bool highlighted = selected < count;
    const auto x_end = static_cast<std::int16_t>(x + width);
    if (count < rows) rows = count;
    const int h = row_pitch * rows + 3;
    draw_sunken_box(x, y, x_end, static_cast<std::uint8_t>(y + h));
    // No rows to show anything in (and no track for a thumb to move on).
    if (rows == 0) return;

    if (count <= rows) {
        if (highlighted)
            gfx::fill_box(static_cast<std::int16_t>(x + 2), row_top(y, selected),
                          static_cast<std::int16_t>(x_end - 2),
                          static_cast<std::uint8_t>(row_top(y, selected) + 12), colours.bar);
        for (std::uint8_t i = 0; i < count; ++i)
            draw_item(items, i, x, row_top(y, i), static_cast<std::int16_t>(x_end - 4),
                      i == selected ? colours.text : black);
        return;
    }

    // Five dotted columns of alternating phase make a checkerboard track.
    for (int k = 0; k < 5; ++k)
        gfx::draw_dotted_vline(
            static_cast<std::int16_t>(x_end - 6 + k), static_cast<std::uint8_t>(y + 2),
            static_cast<std::uint8_t>(y + h - 2), track_colour, static_cast<std::uint8_t>(k & 1));

    // A list that does not fit has a scroll position of its caller's; without one it starts at
    // the top on every pass.
    std::uint8_t top_of_list = 0;
    if (scroll == nullptr) scroll = &top_of_list;
    std::uint8_t s = *scroll;
    if (s > selected)
        s = selected;
    else if (s + rows <= selected && highlighted)
        s = static_cast<std::uint8_t>(selected - rows + 1);
    *scroll = s;

    if (highlighted) {
        const std::uint8_t top = row_top(y, selected - s);
        gfx::fill_box(static_cast<std::int16_t>(x + 2), top, static_cast<std::int16_t>(x_end - 7),
                      static_cast<std::uint8_t>(top + 12), colours.bar);
    }
    for (int r = 0; r < rows; ++r) {
        // A position left over from a longer list must not read past this one's tables.
        const int i = s + r;
        if (i >= count) break;
        draw_item(items, static_cast<std::uint8_t>(i), x, row_top(y, r),
                  static_cast<std::int16_t>(x_end - 9), i == selected ? colours.text : black);
    }

    if (!highlighted) return;
    // The thumb follows the selected item, from the track's top row for the first to its
    // bottom row for the last.
    const int track = row_pitch * rows;
    int thumb = track / count;
    if (thumb < 3) thumb = 3;
    const int offset = (track - thumb - 1) * selected / (count - 1);
    draw_raised_box(static_cast<std::int16_t>(x_end - 6), static_cast<std::uint8_t>(y + offset + 2),
                    static_cast<std::int16_t>(x_end - 2),
                    static_cast<std::uint8_t>(y + offset + thumb + 2), thumb_colour);
}

}  // namespace r47::ui
