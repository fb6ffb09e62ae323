#include "ui/axis_bar.h"

#include "gfx/text.h"
#include "link/number_text.h"
#include "link/serial.h"
#include "link/state_image.h"
#include "protocol/protocol.h"
#include "ui/boxes.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace r47::ui {

bool blink_phase_read = false;

namespace {

// The bar is 233 pixels for the span, the reference at pixel 116.
constexpr std::int64_t bar_pixels = 233;
constexpr std::int16_t bar_centre = 116;
constexpr std::int16_t not_drawn = -1;

// Limit-flag bits sent by the controller.
constexpr std::uint8_t limits_short = 0x08;
constexpr std::uint8_t left_lit = 0x10;
constexpr std::uint8_t left_blinking = 0x20;
constexpr std::uint8_t right_blinking = 0x40;
constexpr std::uint8_t right_lit = 0x80;

bool blink_off() {
    blink_phase_read = true;
    return link::blink_phase == 0;
}

std::int32_t value_at(std::size_t offset) {
    return link::decode_s24(link::state.at(offset));
}

// The limit's pixel on the bar. The scaled value can lie far outside 16 bits (a span of 1 with
// a limit 281 away gives 65,589), so it is judged before it is narrowed: narrowing first would
// wrap it back onto the bar.
std::int16_t bar_position(std::int32_t limit, std::int32_t reference, std::int32_t span) {
    const std::int64_t p =
        (static_cast<std::int64_t>(limit) - reference) * bar_pixels / span + bar_centre;
    if (p < 0 || p > bar_pixels) return not_drawn;
    return static_cast<std::int16_t>(p);
}

void draw_time_box(std::int16_t x, std::size_t seconds) {
    char* text = reinterpret_cast<char*>(link::state.at(protocol::text_scratch));
    link::format_u8(text, link::state.at(seconds), small_numerals);
    link::string_append(text, "sec");
    draw_small_value_box(x, 180, "", text);
}

}  // namespace

const MarkerPosition handwheel_marker_positions[handwheel_marker_count] = {
    {141, 63}, {141, 153}, {141, 123}, {141, 93}, {148, 16}, {8, 64}, {8, 172}, {8, 64}, {158, 64},
};

void draw_axis_bar(std::int16_t centre, std::int16_t left, std::int16_t right, std::uint8_t flags) {
    draw_raised_box(8, 187, 261, 190, light_grey);
    if (centre >= -5 && centre <= 238) {
        const std::uint8_t colour =
            (flags & bar_centre_blink) != 0 && blink_off() ? light_grey : magenta;
        draw_raised_box(static_cast<std::int16_t>(centre + 14), 184,
                        static_cast<std::int16_t>(centre + 22), 193, colour);
    }
    // A limit marker that would lie under the centre marker is drawn short, below it.
    if (left >= 0 && left <= 233) {
        const bool under = left - 14 < centre && centre < left;
        const std::uint8_t top = (flags & bar_left_short) != 0 || under ? 194 : 191;
        const bool lit =
            (flags & bar_left_lit) != 0 && !((flags & bar_left_blink) != 0 && blink_off());
        draw_raised_box(static_cast<std::int16_t>(left + 9), top,
                        static_cast<std::int16_t>(left + 13), 198, lit ? red : light_grey);
    }
    if (right >= 0 && right <= 233) {
        const bool under = right < centre && centre < right + 14;
        const std::uint8_t top = (flags & bar_right_short) != 0 || under ? 194 : 191;
        const bool lit =
            (flags & bar_right_lit) != 0 && !((flags & bar_right_blink) != 0 && blink_off());
        draw_raised_box(static_cast<std::int16_t>(right + 23), top,
                        static_cast<std::int16_t>(right + 27), 198, lit ? red : light_grey);
    }
}

void draw_axis_bar_panel(std::uint8_t options) {
    const std::uint8_t limits = link::state[protocol::limit_flags];
    // The difference of two 24-bit values needs 25 bits.
    const std::int32_t span =
        value_at(protocol::axis_span_end) - value_at(protocol::axis_span_start);
    if (span != 0) {
        const bool second = (options & panel_second_limits) != 0;
        const std::int32_t reference = value_at(protocol::reference_position);
        const std::int32_t r = value_at(second ? protocol::limit_right_2 : protocol::limit_right_1);
        const std::int32_t l = value_at(second ? protocol::limit_left_2 : protocol::limit_left_1);
        std::uint8_t flags = options & panel_centre_blink;
        if ((limits & limits_short) != 0) flags |= bar_left_short | bar_right_short;
        if ((limits & (left_lit | left_blinking)) != 0) flags |= bar_left_lit;
        if ((limits & left_blinking) != 0) flags |= bar_left_blink;
        if ((limits & (right_blinking | right_lit)) != 0) flags |= bar_right_lit;
        if ((limits & right_blinking) != 0) flags |= bar_right_blink;
        draw_axis_bar(bar_centre, bar_position(l, reference, span),
                      bar_position(r, reference, span), flags);
    }

    if (link::state[protocol::time_box_enable] != 1) return;
    // A time of 0 is only worth a box where the screen asks for it while editing.
    const bool zero_shown =
        (link::state[protocol::screen_flags] & 0x01) != 0 && (options & panel_zero_times) != 0;
    if ((limits & right_lit) != 0 && (link::state[protocol::right_time] != 0 || zero_shown))
        draw_time_box(210, protocol::right_time);
    if ((limits & left_lit) != 0 && (link::state[protocol::left_time] != 0 || zero_shown))
        draw_time_box(8, protocol::left_time);
}

void draw_handwheel_marker(std::int16_t x, std::uint8_t y, std::uint8_t multiplier) {
    const auto wheel_y = static_cast<std::uint8_t>(y + 7);
    // Outline first, then the filling over it; the 10x, 20x and 100x labels follow the filling.
    gfx::draw_glyph(x, wheel_y, 0x10, font_symbols, black);
    gfx::draw_glyph(x, wheel_y, 0x11, font_symbols, yellow);
    if (multiplier != 0)
        gfx::draw_glyph(x, y, static_cast<std::uint8_t>(0x11 + multiplier), font_symbols, black);
}

}  // namespace r47::ui
