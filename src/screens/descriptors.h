// The binding between the controller's parameters and the list rows: one ValueDescriptor per
// parameter the controller counts, a value line per list row, and the scroll positions of the
// lists that can scroll. The label and descriptor tables themselves are in tables.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace r47::screens {

// What render_descriptors writes into a record's value line.
enum ValueFormat : std::uint8_t {
    format_none = 0,           // nothing; the line keeps its text
    format_u8 = 1,             // unsigned byte
    format_u16 = 2,            // 2-byte big-endian unsigned
    format_s24_milli = 3,      // 3-byte big-endian signed thousandths
    format_s8 = 4,             // signed byte
    format_program_name = 5,   // group slot code -> program name
    format_speed_mode = 6,     // "regelbar" / "schnell"
    format_on_off_icon = 7,    // ticked or empty box of font 1
    format_length_unit = 8,    // "in" / "mm"
    format_switch_config = 9,  // "HDAPT" / "HTPAD"
    format_program_type = 10,  // program type code -> its letters; unknown codes keep the line
};

// The line of a parameter the list does not show: a cursor on it highlights nothing.
inline constexpr std::uint8_t no_row = 255;

struct ValueDescriptor {
    std::uint8_t line;        // value line and list row, or no_row
    std::uint8_t format;      // ValueFormat; codes above 10 render nothing
    std::uint8_t multiplier;  // handwheel multiplier code 0-3 shown while editing this parameter
    std::uint16_t value;      // state image offset of the value's first byte; 0 with format_none
};

inline constexpr std::size_t value_line_count = 64;
inline constexpr std::size_t value_line_size = 16;

// The value texts every list shows beside its labels. They keep their text until a record
// writes them again, so a list rendered with fewer records leaves the rest as they were.
extern char value_lines[value_line_count][value_line_size];
// Entry i refers to value_lines[i]: the value table handed to the list box.
extern const char* const value_line_table[value_line_count];

// First visible row of each list that can scroll; the list box moves them to keep the cursor's
// row in view, and they last from pass to pass.
extern std::uint8_t list_top_p_program;
extern std::uint8_t list_top_a_program;
extern std::uint8_t list_top_group;
extern std::uint8_t list_top_group_names;
extern std::uint8_t list_top_parameters;
extern std::uint8_t list_top_setup_menu;

// Renders records 0 to count - 1 of table into their value lines, in ascending order.
void render_descriptors(const ValueDescriptor* table, std::uint8_t count);

// Record `cursor` of a table of `count` records, or null when the cursor lies beyond its end:
// the controller may name a record the table does not have, and then nothing is highlighted
// and no parameter key is labelled.
const ValueDescriptor* descriptor_at(const ValueDescriptor* table, std::size_t count,
                                     std::uint8_t cursor);
template <std::size_t N>
const ValueDescriptor* descriptor_at(const ValueDescriptor (&table)[N], std::uint8_t cursor) {
    return descriptor_at(table, N, cursor);
}

// The list row of record `cursor`, or no_row for a record without a row or beyond the table.
template <std::size_t N>
std::uint8_t selected_line(const ValueDescriptor (&table)[N], std::uint8_t cursor) {
    const ValueDescriptor* d = descriptor_at(table, N, cursor);
    return d ? d->line : no_row;
}

// The multiplier code of record `cursor`, 0 for a record beyond the table.
template <std::size_t N>
std::uint8_t selected_multiplier(const ValueDescriptor (&table)[N], std::uint8_t cursor) {
    const ValueDescriptor* d = descriptor_at(table, N, cursor);
    return d ? d->multiplier : 0;
}

// Value lines empty and every scroll position 0, as at program start.
void descriptors_power_on();

}  // namespace r47::screens
