#include "ui/header_panel.h"

#include "link/number_text.h"
#include "link/state_image.h"
#include "protocol/protocol.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace r47::ui {

std::int32_t held_position = 0;
HeaderShown header_shown{};

namespace {

// Two medium glyphs each: an axis letter and a sign. The star marks a position the controller
// holds.
const char* const position_labels[4] = {"\xD8\xBE", "\xD8\xAA", "\xD8\xBD", "\xD8\xAA"};
const char* const difference_labels_a[4] = {"\xC1\xBE", "\xC1\xAA", "\xC1\xBD", "\xC1\xAA"};
const char* const difference_labels_v[4] = {"\xD6\xBE", "\xD6\xAA", "\xD6\xBD", "\xD6\xAA"};
const char* const last_label = "\xDA\xBD";

// Unit signs of the small boxes' font.
const char* const percent_glyph = "\xA5";
const char* const micro_glyph = "\xA6";

constexpr std::uint8_t position_held = 0x01;
constexpr std::uint8_t difference_from_v = 0x40;

char* scratch() {
    return reinterpret_cast<char*>(link::state.at(protocol::text_scratch));
}

std::int32_t value_at(std::size_t offset) {
    return link::decode_s24(link::state.at(offset));
}

}  // namespace

void draw_header_panel(std::uint8_t options) {
    const std::uint8_t pos_state = link::state[protocol::position_state];
    const std::uint8_t sign = pos_state & 0x03;
    if ((pos_state & position_held) == 0) held_position = value_at(protocol::position_value);

    HeaderShown& shown = header_shown;
    shown.shown = true;
    char* text = scratch();
    const char* label = "";
    if ((options & header_setup_value) != 0) {
        link::format_s24_milli(text, link::state.at(protocol::setup_value), small_numerals);
    } else {
        link::format_s32_milli(text, held_position, small_numerals);
        label = position_labels[sign];
    }
    link::string_copy(shown.position_label, label);
    link::string_copy(shown.position, text);
    draw_value_box(8, 62, label, text);

    shown.override_percent[0] = '\0';
    if ((options & header_override) != 0) {
        link::format_u8(text, link::state.at(protocol::override_percent), small_numerals);
        link::string_copy(shown.override_percent, text);
        link::string_append(text, percent_glyph);
        draw_small_value_box(8, 100, "Override", text);
    }
    shown.offset[0] = '\0';
    if ((options & header_offset) != 0) {
        link::format_s24(text, link::state.at(protocol::offset_value), small_numerals);
        link::string_copy(shown.offset, text);
        link::string_append(text, micro_glyph);
        draw_small_value_box(88, 100, "Offset", text);
    }

    // Two 24-bit values differ by up to 25 bits; 32-bit arithmetic holds every difference.
    const bool from_v = (link::state[protocol::screen_flags] & difference_from_v) != 0;
    const std::int32_t d =
        value_at(protocol::difference_base) -
        value_at(from_v ? protocol::difference_ref_v : protocol::difference_ref_a);
    link::format_s32_milli(text, d, small_numerals);
    label = from_v ? difference_labels_v[sign] : difference_labels_a[sign];
    link::string_copy(shown.difference_label, label);
    link::string_copy(shown.difference, text);
    draw_value_box(8, 122, label, text);

    link::format_s24_milli(text, link::state.at(protocol::last_value), small_numerals);
    link::string_copy(shown.last, text);
    draw_value_box(8, 152, last_label, text);
}

}  // namespace r47::ui
