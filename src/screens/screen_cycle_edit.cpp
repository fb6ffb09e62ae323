// The edit screens of the four simple cycles: P cycle, A cycle, group cycle with its program
// chooser, and dressing. The controller moves the cursor; the keys set or reset the parameter
// under it.
#include "gfx/codepage.h"
#include "protocol/protocol.h"
#include "screens/descriptors.h"
#include "screens/screen_program.h"
#include "screens/screen_run.h"
#include "screens/screens.h"
#include "screens/tables.h"
#include "ui/axis_bar.h"
#include "ui/header_panel.h"
#include "ui/list_box.h"
#include "ui/message_line.h"
#include "ui/soft_keys.h"
#include "ui/widgets.h"

namespace r47::screens {

namespace {

constexpr char group_icons[] = {'\x37', '\x38', '\x15', '\x22', '\x23', '\0'};
constexpr char dressing_icons[] = {'\x36', '\x15', '\x22', '\x23', '\0'};

constexpr std::uint8_t group_slot_rows = 10;
constexpr std::uint8_t group_tp_row = 10;

void draw_title(const char* title, const char* icons) {
    ui::draw_canvas_frame();
    ui::draw_title_box_left(title);
    draw_icon_group(icons);
}

// The row under the cursor, or no_row; a row past the label table counts as none.
template <std::size_t N>
std::uint8_t cursor_line(const ValueDescriptor (&table)[N], std::uint8_t rows) {
    const std::uint8_t line = selected_line(table, state_byte(protocol::cursor));
    return line < rows ? line : no_row;
}

// RES and SET, both naming the parameter under the cursor.
void set_parameter_keys(const char* label) {
    const char* name = parameter_key_text(label);
    ui::SoftKeyLabels& keys = ui::soft_key_labels;
    keys.upper(1) = KAM("RES");
    keys.lower(1) = name;
    keys.upper(2) = KAM("SET");
    keys.lower(2) = name;
}

// The short lists at the right of the header panel: they always fit, so no scroll position.
template <std::size_t N, std::size_t L>
void draw_short_list(const ValueDescriptor (&table)[N], const char* const (&labels)[L],
                     std::uint8_t line) {
    render_descriptors(table, N);
    ui::draw_list_box(165, 15, 91, L, labels, value_line_table, L, line, nullptr,
                      state_byte(protocol::screen_flags) & 0x01);
}

// The record's multiplier while the controller asks for it, else none.
template <std::size_t N>
std::uint8_t edit_multiplier(const ValueDescriptor (&table)[N]) {
    return state_bit(protocol::screen_flags, 4)
               ? selected_multiplier(table, state_byte(protocol::cursor))
               : 0;
}

}  // namespace

void screen_p_cycle_edit() {
    draw_title(KAM("P"), p_edit_icons);
    ui::draw_header_panel(ui::header_override);

    // The keys only while no cycle runs: the cycle's parameters cannot be changed under it.
    const std::uint8_t line = cursor_line(p_cycle_descriptors, 2);
    if (state_byte(protocol::cycle_step) == 0 && line != no_row) {
        set_parameter_keys(p_cycle_labels[line]);
        ui::soft_key_labels.upper(3) = KAM("X/Z");
    }
    ui::draw_soft_keys(ui::soft_key_labels);

    draw_short_list(p_cycle_descriptors, p_cycle_labels, line);
    draw_marker_at(marker_beside_list, edit_multiplier(p_cycle_descriptors));
    ui::draw_axis_bar_panel(0);
    ui::draw_message_line(21, line);
}

void screen_a_cycle_edit() {
    draw_title(KAM("A"), a_edit_icons);
    ui::draw_header_panel(ui::header_override);

    const std::uint8_t line = cursor_line(a_cycle_descriptors, 3);
    if (state_byte(protocol::cycle_step) == 0 && line != no_row)
        set_parameter_keys(a_cycle_labels[line]);
    ui::draw_soft_keys(ui::soft_key_labels);

    draw_short_list(a_cycle_descriptors, a_cycle_labels, line);
    draw_marker_at(marker_beside_list, edit_multiplier(a_cycle_descriptors));
    ui::draw_axis_bar_panel(0);
    ui::draw_message_line(22, line);
}

void screen_group_edit() {
    draw_title(KAM("G"), group_icons);

    const std::uint8_t line = cursor_line(group_descriptors, 12);
    const bool editing = state_bit(protocol::screen_flags, 0);
    const bool on_slot = line < group_slot_rows;

    ui::SoftKeyLabels& keys = ui::soft_key_labels;
    keys.upper(1) = KAM("RES");
    keys.lower(1) = KAM("ALL");
    // A cursor past the table names no parameter, so SET stays unlabelled then.
    if (line != no_row) {
        keys.upper(2) = KAM("SET");
        keys.lower(2) = on_slot ? KAM("PGM") : parameter_key_text(group_labels[line]);
    }
    ui::draw_soft_keys(keys);

    render_descriptors(group_descriptors, 16);
    ui::draw_list_box(25, 63, 116, 9, group_labels, value_line_table, 12, line, &list_top_group,
                      editing);

    // While a slot is edited the chooser shows the program now in it.
    std::uint8_t chosen = no_row;
    if (editing && on_slot) {
        chosen = group_program_index(state_byte(protocol::group_slots + line));
        if (chosen == group_program_unnamed) chosen = no_row;
    }
    ui::draw_list_box(175, 63, 81, 9, group_program_names, nullptr, 13, chosen,
                      &list_top_group_names, 0);

    if (editing && on_slot)
        draw_marker_at(marker_group_chooser, 0);
    else
        draw_marker_at(marker_group_list,
                       line == group_tp_row && state_bit(protocol::screen_flags, 4) ? 3 : 0);

    ui::draw_message_line(25, line);
}

void screen_dressing_edit() {
    draw_title(dressing_title, dressing_icons);
    ui::draw_header_panel(0);

    // Dressing values may be set while a cycle step is shown.
    const std::uint8_t line = cursor_line(dressing_descriptors, 3);
    if (line != no_row) set_parameter_keys(dressing_labels[line]);
    ui::draw_soft_keys(ui::soft_key_labels);

    draw_short_list(dressing_descriptors, dressing_labels, line);
    draw_marker_at(marker_beside_list, 0);
    ui::draw_axis_bar_panel(ui::panel_second_limits);
    ui::draw_message_line(26, line);
}

}  // namespace r47::screens
