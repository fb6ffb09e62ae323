// The setup menu: the entry the controller is on, a one-line summary of it below the list, the
// keys for it, and under "Parametern" the password prompt and then the machine parameter list.
#include "gfx/codepage.h"
#include "gfx/text.h"
#include "link/number_text.h"
#include "protocol/protocol.h"
#include "screens/descriptors.h"
#include "screens/screen_run.h"
#include "screens/screens.h"
#include "screens/tables.h"
#include "ui/axis_bar.h"
#include "ui/list_box.h"
#include "ui/message_line.h"
#include "ui/soft_keys.h"
#include "ui/widgets.h"

namespace r47::screens {

namespace {

using link::state;

// Value-line flags: draw the line; put the marker beside it while editing; its multiplier.
constexpr std::uint8_t value_line_shown = 0x10;
constexpr std::uint8_t value_line_marker = 0x20;
constexpr std::uint8_t value_line_multiplier = 0x0F;

constexpr std::uint8_t message_fv_left_out = 109;
constexpr std::uint8_t password_item = 32;
constexpr std::uint8_t speed_item = 21;
constexpr std::uint8_t menu_count = 22;

constexpr char setup_icon[] = {'\x20', '\x21', '\0'};

char* number_text() {
    return reinterpret_cast<char*>(state.at(protocol::number_scratch));
}

void append(const char* text) {
    link::string_append(scratch_text(), text);
}
void append_number() {
    append(number_text());
}

// The mode of a program entry: A programs traverse; P programs plunge, stepwise when both the
// program and the controller's caution byte say so.
const char* program_mode_text() {
    std::uint8_t m = 0;
    if (state_bit(protocol::program_flags, 0))
        m = 1;
    else if (state_bit(protocol::caution_flags, 1) && state_bit(protocol::program_flags, 5))
        m = 3;
    return setup_menu_texts[setup_menu_plunge + m];
}

// The password the operator is typing is shown as one star per character of its text, never
// as its digits; the formatted digits are overwritten in place so no copy of them is left.
void append_masked_password() {
    link::format_s24(number_text(), state.at(protocol::setup_value), 0);
    for (char* c = number_text(); *c != '\0'; ++c) *c = '*';
    append_number();
}

// Draws the parameter page in place of the menu (item 32 with a parameter under the cursor).
void draw_parameter_page() {
    ui::draw_title_box_left(KAM("PRM"));
    ui::SoftKeyLabels& keys = ui::soft_key_labels;
    keys.upper(1) = KAM("RES");
    keys.upper(2) = KAM("SET");
    ui::draw_soft_keys(keys);

    render_descriptors(machine_parameter_descriptors, 64);
    const std::uint8_t line =
        selected_line(machine_parameter_descriptors, state_byte(protocol::cursor));
    ui::draw_list_box(25, 63, 120, 9, machine_parameter_labels, value_line_table, 59, line,
                      &list_top_parameters, state_byte(protocol::screen_flags) & 0x01);
    draw_marker_at(marker_setup_menu, 0);
    ui::draw_message_line(224, line < 59 ? line : no_row);
}

}  // namespace

void screen_setup() {
    ui::draw_canvas_frame();

    const std::uint8_t item = state_byte(protocol::screen_item);
    const std::uint8_t cursor = state_byte(protocol::cursor);
    const bool editing = state_bit(protocol::screen_flags, 0);
    if (item == password_item && cursor != 0) {
        draw_parameter_page();
        return;
    }

    std::uint8_t menu_row = no_row;
    std::uint8_t line_flags = 0;
    char* text = scratch_text();
    text[0] = '\0';
    ui::SoftKeyLabels& keys = ui::soft_key_labels;

    if (item <= 9) {
        menu_row = item;
        const char title[] = {state_bit(protocol::program_flags, 0) ? 'A' : 'P',
                              static_cast<char>(0x30 + item), '\0'};
        ui::draw_title_box_right(title);
        link::string_copy(text, program_mode_text());
        if (state_byte(protocol::message_code) != message_fv_left_out) {
            append(KAM("  FV = "));
            link::format_s24_milli(number_text(), state.at(protocol::u_fv), 0);
            append_number();
        }
        line_flags = value_line_shown;
    } else if (item == 10) {
        menu_row = 10;
        ui::draw_title_box_right(KAM("A"));
        link::string_copy(text, setup_menu_texts[setup_menu_traverse]);
        append(KAM("  INCL = "));
        link::format_s8(number_text(), state.at(protocol::u_incl), 0);
        append_number();
        append(KAM("  INCP = "));
        link::format_s8(number_text(), state.at(protocol::u_incr), 0);
        append_number();
        line_flags = value_line_shown;
    } else if (item == 11) {
        menu_row = 11;
        ui::draw_title_box_right(KAM("P"));
        link::string_copy(text, setup_menu_texts[setup_menu_plunge]);
        append(KAM("  SPEED = "));
        link::format_u16(number_text(), state.at(protocol::u_f1), 0);
        append_number();
        line_flags = value_line_shown;
    } else if (item == 13) {
        menu_row = 12;
        ui::draw_title_box_right(KAM("G"));
    } else if (item == 16) {
        menu_row = 13;
        ui::draw_title_box_right(dressing_title);
        keys.upper(1) = KAM("ADJ");
        keys.lower(1) = KAM("DIA");
    } else if (item == speed_item) {
        menu_row = 14;
        const bool diameter = (cursor & 0x0F) != 0;
        keys.upper(2) = KAM("SET");
        if (diameter) {
            keys.lower(2) = KAM("SD");
            link::string_copy(text, KAM("ScheibeDurchmesser SD = "));
            link::format_s24_milli(number_text(), state.at(protocol::setup_value), 0);
            append_number();
            append(KAM("  mm"));
        } else {
            keys.lower(2) = KAM("SP");
            link::string_copy(text, KAM("Umfanggeschwindigkeit SP = "));
            link::format_u8(number_text(), state.at(protocol::setup_byte), 0);
            append_number();
            append(KAM("  m/sec"));
        }
        line_flags = value_line_shown | value_line_marker | 3;
    } else if (item == 22) {
        menu_row = 15;
    } else if (item == 23) {
        menu_row = 16;
        keys.upper(1) = KAM("RES");
        keys.upper(2) = KAM("SET");
        link::string_copy(text, KAM("B = "));
        link::format_s24_milli(number_text(), state.at(protocol::setup_value), 0);
        append_number();
        append(KAM("  mm"));
        line_flags = value_line_shown | value_line_marker | 3;
    } else if (item == 31) {
        menu_row = 17;
        keys.upper(1) = KAM("SET");
        keys.lower(1) = KAM("UP");
    } else if (item == password_item) {
        menu_row = 18;
        keys.upper(2) = KAM("SET");
        if (editing) {
            link::string_copy(text, setup_menu_texts[setup_menu_password]);
            append_masked_password();
            line_flags = value_line_shown | value_line_marker;
        }
    }

    gfx::draw_text(15, 20, setup_icon, 3, 0);
    ui::draw_soft_keys(keys);
    ui::draw_list_box(25, 63, 236, 8, setup_menu_texts, nullptr, menu_count, menu_row,
                      &list_top_setup_menu, 0);
    if (line_flags & value_line_shown) ui::draw_text_line_box(25, 178, 236, text);

    if ((line_flags & value_line_marker) && editing) {
        // The wheel speed is a whole number: the handwheel has no multiplier for it.
        const bool speed = item == speed_item && (cursor & 0x0F) == 0;
        draw_marker_at(marker_setup_value, speed ? 0 : (line_flags & value_line_multiplier));
    } else {
        draw_marker_at(marker_setup_menu, 0);
    }
    ui::draw_message_line(32, 0);
}

}  // namespace r47::screens
