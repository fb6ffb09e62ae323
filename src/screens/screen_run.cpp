// The manual screen and the screens of the simple cycles while they run: header panel with the
// axis positions, the keys the controller accepts now, the running cycle's parameters with the
// active one highlighted, the handwheel marker and the axis bar.
#include "screens/screen_run.h"

#include "gfx/codepage.h"
#include "gfx/text.h"
#include "protocol/protocol.h"
#include "screens/descriptors.h"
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

using link::state;

// A hand followed by a 2-pixel blank, in the title font.
constexpr char manual_title[] = {'\x81', '\x01', '\0'};

constexpr char group_run_icons[] = {'\x37', '\x38', '\x15', '\x24', '\x25', '\0'};
constexpr char dressing_icons[] = {'\x36', '\0'};

// The step in which a P or A cycle counts its spark-out, live.
constexpr std::uint8_t spark_out_step = 4;
// Where the P and A cycles keep their spark-out value (time or strokes).
constexpr std::size_t spark_out_value = protocol::u_t;

// The marker beside the last box while the Z axis is on the handwheel: 20x when bit 5 asks.
void draw_z_marker() {
    draw_marker_at(marker_beside_last, state_bit(protocol::screen_flags, 5) ? 2 : 0);
}

// Keys of a P or A cycle: the set-up keys only while no cycle runs.
void set_cycle_run_keys() {
    ui::SoftKeyLabels& keys = ui::soft_key_labels;
    if (state_byte(protocol::cycle_step) == 0) {
        keys.upper(0) = KAM("WSP");
        keys.upper(1) = KAM("RES");
        keys.lower(1) = state_bit(protocol::screen_flags, 3) ? KAM("Z") : KAM("X");
    }
    keys.upper(3) = KAM("X/Z");
    ui::apply_time_soft_key();
    ui::draw_soft_keys(keys);
}

}  // namespace

void draw_icon_group(const char* glyphs) {
    gfx::draw_text(65, 20, glyphs, 3, 0);
}

void draw_marker_at(MarkerPlace place, std::uint8_t multiplier) {
    const ui::MarkerPosition& p = ui::handwheel_marker_positions[place];
    ui::draw_handwheel_marker(p.x, static_cast<std::uint8_t>(p.y), multiplier);
}

void screen_manual() {
    ui::draw_canvas_frame();
    ui::draw_title_box_left(manual_title);
    ui::draw_header_panel(ui::header_override);

    const std::uint8_t flags = state_byte(protocol::screen_flags);
    const bool z_axis = flags & 0x08;
    ui::SoftKeyLabels& keys = ui::soft_key_labels;
    keys.upper(1) = KAM("RES");
    keys.upper(3) = KAM("X/Z");
    if (z_axis) {
        keys.lower(1) = KAM("Z");
    } else {
        keys.upper(0) = KAM("GO\x03TO");
        keys.lower(0) = KAM("0");
        keys.lower(1) = KAM("X");
        keys.upper(2) = KAM("SET");
        keys.lower(2) = (flags & 0x40) ? KAM("V") : KAM("A");
    }
    ui::apply_time_soft_key();
    ui::draw_soft_keys(keys);

    const bool fine = flags & 0x10;
    if (z_axis)
        draw_z_marker();
    else if (flags & 0x01)
        draw_marker_at(marker_beside_difference, fine ? 3 : 0);
    else
        draw_marker_at(marker_beside_position, fine ? 1 : 0);

    ui::draw_axis_bar_panel(ui::panel_zero_times);
    ui::draw_message_line(0, 0);
}

void screen_p_cycle_run() {
    ui::draw_canvas_frame();
    ui::draw_title_box_left(KAM("P"));
    draw_icon_group(p_run_icons);
    ui::draw_header_panel(ui::header_override);
    set_cycle_run_keys();

    const std::uint8_t step = state_byte(protocol::cycle_step);
    std::uint8_t row = no_row;
    if (step == spark_out_step) {
        state[spark_out_value] = state[protocol::live_count];
        row = 1;  // T
    }
    render_descriptors(p_cycle_descriptors, 16);
    ui::draw_list_box(165, 15, 91, 2, p_cycle_labels, value_line_table, 2, row, nullptr, 1);

    if (state_bit(protocol::screen_flags, 3))
        draw_z_marker();
    else if (step == 0)
        draw_marker_at(marker_beside_position, state_bit(protocol::screen_flags, 4) ? 1 : 0);

    ui::draw_axis_bar_panel(ui::panel_zero_times);
    ui::draw_message_line(53, 0);
}

void screen_a_cycle_run() {
    ui::draw_canvas_frame();
    ui::draw_title_box_left(KAM("A"));
    draw_icon_group(a_run_icons);
    ui::draw_header_panel(ui::header_override);
    set_cycle_run_keys();

    // While the cycle runs, the increment of the side the table has reached wins over the
    // spark-out row; the live count is copied in any case.
    const std::uint8_t step = state_byte(protocol::cycle_step);
    const std::uint8_t limits = state_byte(protocol::limit_flags);
    const bool at_limit = (limits & 0x90) != 0 && step != 0;
    std::uint8_t row = no_row;
    if (step == spark_out_step) {
        state[spark_out_value] = state[protocol::live_count];
        row = 2;  // DW
    }
    if (step != 0) {
        if (limits & 0x80)
            row = 0;  // INCL
        else if (limits & 0x10)
            row = 1;  // INCR
    }
    render_descriptors(a_cycle_descriptors, 16);
    ui::draw_list_box(165, 15, 91, 3, a_cycle_labels, value_line_table, 3, row, nullptr, 1);

    const bool fine = state_bit(protocol::screen_flags, 4);
    if (state_bit(protocol::screen_flags, 3)) {
        draw_z_marker();
    } else {
        draw_marker_at(marker_beside_position, fine ? 1 : 0);
        if (at_limit) draw_marker_at(marker_beside_list, fine ? 1 : 0);
    }

    ui::draw_axis_bar_panel(ui::panel_zero_times);
    ui::draw_message_line(54, 0);
}

void screen_group_run() {
    ui::draw_canvas_frame();
    ui::draw_title_box_left(KAM("G"));
    draw_icon_group(group_run_icons);
    ui::draw_header_panel(ui::header_override);
    ui::draw_soft_keys(ui::soft_key_labels);
    if (state_bit(protocol::screen_flags, 3)) draw_z_marker();
    ui::draw_message_line(57, 0);
}

void screen_dressing_run() {
    ui::draw_canvas_frame();
    ui::draw_title_box_left(dressing_title);
    draw_icon_group(dressing_icons);
    ui::draw_header_panel(0);

    ui::SoftKeyLabels& keys = ui::soft_key_labels;
    keys.upper(0) = KAM("GO\x03TO");
    keys.lower(0) = KAM("DIA");
    keys.upper(1) = KAM("RES");
    keys.lower(1) = KAM("DIA");
    ui::draw_soft_keys(keys);

    ui::draw_axis_bar_panel(ui::panel_second_limits);
    ui::draw_message_line(64, 0);
}

}  // namespace r47::screens
