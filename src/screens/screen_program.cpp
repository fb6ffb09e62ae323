// The P and A program screens: the edit screens, on which the controller walks its cursor
// through the program's parameters, and the run screens, which highlight the parameter of the
// running cycle step and count its spark-out live.
#include "screens/screen_program.h"

#include "gfx/codepage.h"
#include "link/number_text.h"
#include "protocol/protocol.h"
#include "screens/descriptors.h"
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

using link::state;

// The program letter and the program number as the character 0x30 + number, as the controller
// counts them; numbers past 9 give whatever character follows.
void draw_program_title(char letter, const char* icons) {
    char* title = scratch_text();
    title[0] = letter;
    title[1] = static_cast<char>(0x30 + state_byte(protocol::screen_item));
    title[2] = '\0';
    ui::draw_title_box_left(title);
    draw_icon_group(icons);
    ui::draw_header_panel(ui::header_override | ui::header_offset);
}

struct LineRange {
    std::uint8_t first;
    std::uint8_t last;
    bool holds(std::uint8_t line) const { return line >= first && line <= last; }
};

struct EditScreen {
    const ValueDescriptor* descriptors;
    std::uint8_t records;
    const char* const* labels;
    std::uint8_t rows;  // list count: one row per label
    char letter;
    const char* icons;
    LineRange reset[2];         // lines whose key 2 resets the value
    std::uint8_t percent_from;  // lines from here on reset to 100 %
    std::uint8_t* scroll;
    std::uint8_t message_kind;
};

void draw_edit_screen(const EditScreen& s) {
    ui::draw_canvas_frame();
    draw_program_title(s.letter, s.icons);

    const ValueDescriptor* r =
        descriptor_at(s.descriptors, s.records, state_byte(protocol::cursor));
    const std::uint8_t line = r ? r->line : no_row;
    if (line < s.rows) {
        // The title has been drawn: text_scratch may now hold the key text.
        const char* name = parameter_key_text(s.labels[line]);
        ui::SoftKeyLabels& keys = ui::soft_key_labels;
        keys.upper(2) = KAM("SET");
        keys.lower(2) = name;
        if (s.reset[0].holds(line) || s.reset[1].holds(line)) {
            keys.upper(1) = KAM("RES");
            keys.lower(1) = name;
        } else if (line >= s.percent_from) {
            keys.upper(1) = KAM("100%");
            keys.lower(1) = name;
        }
    }
    ui::draw_soft_keys(ui::soft_key_labels);

    render_descriptors(s.descriptors, s.records);
    ui::draw_list_box(165, 15, 91, 12, s.labels, value_line_table, s.rows,
                      line < s.rows ? line : no_row, s.scroll,
                      state_byte(protocol::screen_flags) & 0x01);

    const std::uint8_t multiplier = r && state_bit(protocol::screen_flags, 4) ? r->multiplier : 0;
    draw_marker_at(marker_beside_list, multiplier);
    ui::draw_axis_bar_panel(0);
    ui::draw_message_line(s.message_kind, line < s.rows ? line : no_row);
}

// One cycle step of a run screen: the row it highlights, and where its spark-out count lives
// (0 for none). A step with no row and axis_blink makes the centre marker blink.
struct RunStep {
    std::uint8_t step;
    std::uint8_t row;
    std::uint16_t live_copy;
    bool axis_blink;
};

constexpr RunStep p_program_steps[] = {
    {2, 4, 0, false},               // F1
    {3, 7, protocol::u_t1, false},  // T1
    {4, 5, 0, false},               // F2
    {6, 8, protocol::u_t2, false},  // T2
    {7, 6, 0, false},               // F3
    {8, 9, protocol::u_t3, false},  // T3
    {13, no_row, 0, true},
    {14, no_row, 0, true},
};

constexpr RunStep a_program_steps[] = {
    {3, 4, 0, false},
    {4, 4, 0, false},
    {5, 4, 0, false},
    {7, 4, 0, false},                // RIN
    {6, 8, protocol::u_dw1, false},  // DW1
    {20, 5, 0, false},
    {21, 5, 0, false},
    {23, 5, 0, false},                // MIN
    {22, 9, protocol::u_dw2, false},  // DW2
    {9, 6, 0, false},
    {10, 6, 0, false},
    {11, 6, 0, false},                 // FIN
    {13, 10, protocol::u_dw3, false},  // DW3
    {15, no_row, 0, true},
};

template <std::size_t N>
void draw_run_screen(char letter, const char* icons, const RunStep (&steps)[N],
                     const ValueDescriptor* descriptors, const char* const* labels,
                     std::uint8_t rows, std::uint8_t message_kind) {
    ui::draw_canvas_frame();
    draw_program_title(letter, icons);

    const std::uint8_t flags = state_byte(protocol::screen_flags);
    const std::uint8_t step = state_byte(protocol::cycle_step);
    ui::SoftKeyLabels& keys = ui::soft_key_labels;
    if ((flags & 0x80) && step == 0) {
        keys.upper(0) = KAM("SET");
        keys.lower(0) = KAM("OFFS");
    } else {
        keys.upper(0) = KAM("GO\x03TO");
        keys.lower(0) = KAM("WSP");
    }
    keys.upper(3) = KAM("X/Z");
    ui::apply_time_soft_key();
    ui::draw_soft_keys(keys);

    std::uint8_t row = no_row;
    std::uint8_t axis_options = ui::panel_zero_times;
    for (const RunStep& s : steps) {
        if (s.step != step) continue;
        if (s.live_copy != 0) state[s.live_copy] = state[protocol::live_count];
        if (s.axis_blink) axis_options = ui::panel_centre_blink;
        row = s.row;
        break;
    }
    render_descriptors(descriptors, 16);
    ui::draw_list_box(165, 15, 91, rows, labels, value_line_table, rows, row, nullptr, 1);

    if ((flags & 0x84) && step == 0) draw_marker_at(marker_beside_offset, 0);
    ui::draw_axis_bar_panel(axis_options);
    ui::draw_message_line(message_kind, 0);
}

}  // namespace

const char* parameter_key_text(const char* label) {
    char* text = scratch_text();
    link::copy_until(text, label, '=');
    return text;
}

void screen_p_program_edit() {
    static constexpr EditScreen screen{
        p_program_descriptors, 22, p_program_labels,    16, 'P', p_edit_icons,
        {{4, 9}, {4, 9}},      10, &list_top_p_program, 16};
    draw_edit_screen(screen);
}

void screen_a_program_edit() {
    static constexpr EditScreen screen{
        a_program_descriptors, 24, a_program_labels,    18, 'A', a_edit_icons,
        {{4, 6}, {8, 10}},     12, &list_top_a_program, 17};
    draw_edit_screen(screen);
}

void screen_p_program_run() {
    draw_run_screen('P', p_run_icons, p_program_steps, p_program_descriptors, p_program_labels, 10,
                    48);
}

void screen_a_program_run() {
    draw_run_screen('A', a_run_icons, a_program_steps, a_program_descriptors, a_program_labels, 12,
                    49);
}

}  // namespace r47::screens
