#include "screens/descriptors.h"

#include <cstring>

#include "link/number_text.h"
#include "link/state_image.h"
#include "screens/dispatcher.h"
#include "screens/tables.h"

namespace r47::screens {

char value_lines[value_line_count][value_line_size];

const char* const value_line_table[value_line_count] = {
#define R47_LINES_8(n)                                                          \
    value_lines[n], value_lines[n + 1], value_lines[n + 2], value_lines[n + 3], \
        value_lines[n + 4], value_lines[n + 5], value_lines[n + 6], value_lines[n + 7]
    R47_LINES_8(0),  R47_LINES_8(8),  R47_LINES_8(16), R47_LINES_8(24),
    R47_LINES_8(32), R47_LINES_8(40), R47_LINES_8(48), R47_LINES_8(56),
#undef R47_LINES_8
};

std::uint8_t list_top_p_program = 0;
std::uint8_t list_top_a_program = 0;
std::uint8_t list_top_group = 0;
std::uint8_t list_top_group_names = 0;
std::uint8_t list_top_parameters = 0;
std::uint8_t list_top_setup_menu = 0;

namespace {

// The box glyphs of font 1 that stand for a switched parameter.
constexpr char icon_on[] = {'\xF1', '\0'};
constexpr char icon_off[] = {'\xF0', '\0'};

// A value's bytes must lie inside the state image; the tables are constant, so this only
// guards against a table edited wrongly.
constexpr std::size_t width_of(std::uint8_t format) {
    switch (format) {
        case format_u16:
            return 2;
        case format_s24_milli:
            return 3;
        default:
            return 1;
    }
}

void render_one(const ValueDescriptor& d) {
    if (d.format == format_none || d.format > format_program_type) return;
    if (d.line >= value_line_count) return;
    if (d.value + width_of(d.format) > link::StateImage::size) return;
    char* out = value_lines[d.line];
    const std::uint8_t* v = link::state.at(d.value);
    switch (d.format) {
        case format_u8:
            link::format_u8(out, v, 0);
            break;
        case format_u16:
            link::format_u16(out, v, 0);
            break;
        case format_s24_milli:
            link::format_s24_milli(out, v, 0);
            break;
        case format_s8:
            link::format_s8(out, v, 0);
            break;
        case format_program_name: {
            // A slot code without a name shows nothing rather than the last name drawn there.
            std::uint8_t index = group_program_index(*v);
            link::string_copy(out,
                              index == group_program_unnamed ? "" : group_program_names[index]);
            break;
        }
        case format_speed_mode:
            link::string_copy(out, speed_mode_texts[*v != 0]);
            break;
        case format_on_off_icon:
            link::string_copy(out, *v ? icon_on : icon_off);
            break;
        case format_length_unit:
            link::string_copy(out, *v ? "in" : "mm");
            break;
        case format_switch_config:
            link::string_copy(out, *v ? "HDAPT" : "HTPAD");
            break;
        case format_program_type: {
            // An unknown type code leaves whatever the line held.
            const char* text = program_type_text(*v);
            if (text) link::string_copy(out, text);
            break;
        }
        default:
            break;
    }
}

}  // namespace

void render_descriptors(const ValueDescriptor* table, std::uint8_t count) {
    for (std::uint8_t i = 0; i < count; ++i) render_one(table[i]);
}

const ValueDescriptor* descriptor_at(const ValueDescriptor* table, std::size_t count,
                                     std::uint8_t cursor) {
    return cursor < count ? &table[cursor] : nullptr;
}

void reset_list_tops() {
    list_top_p_program = 0;
    list_top_a_program = 0;
    list_top_group = 0;
    list_top_group_names = 0;
    list_top_parameters = 0;
    list_top_setup_menu = 0;
}

void descriptors_power_on() {
    std::memset(value_lines, 0, sizeof value_lines);
    reset_list_tops();
}

}  // namespace r47::screens
