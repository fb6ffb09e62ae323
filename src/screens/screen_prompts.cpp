// The screens without a list: the picture screens (waiting for the controller, a question, a
// GO prompt), the two headings with a number (set-up step, dresser adjustment) and the value
// entry screen. The controller's hint in the message line says what to do; the keys answer.
#include "gfx/codepage.h"
#include "gfx/panel.h"
#include "gfx/pictures.h"
#include "gfx/text.h"
#include "link/number_text.h"
#include "protocol/protocol.h"
#include "screens/screen_run.h"
#include "screens/screens.h"
#include "ui/axis_bar.h"
#include "ui/header_panel.h"
#include "ui/message_line.h"
#include "ui/soft_keys.h"
#include "ui/widgets.h"

namespace r47::screens {

namespace {

using link::state;

constexpr std::uint8_t hint_wait = 104;       // "Warten 1": nothing to answer yet
constexpr std::uint8_t hint_new_wheel = 115;  // "Neue Schleifscheibe?": yes or no

void draw_picture() {
    ui::draw_canvas_frame();
    ui::draw_popup_panel();
    gfx::draw_mono_bitmap(7, 22, gfx::splash_bitmap);
}

// A heading and the number the controller keeps in the upper four bits of the setup byte.
void draw_numbered_heading(const char* heading, std::uint8_t message_kind) {
    ui::draw_canvas_frame();
    char* text = scratch_text();
    link::string_copy(text, heading);
    char* number = reinterpret_cast<char*>(state.at(protocol::number_scratch));
    const std::uint8_t value = state_byte(protocol::setup_byte) >> 4;
    link::format_u8(number, &value, 0);
    link::string_append(text, number);
    gfx::draw_text_centred(140, 95, text, 2, 0);

    ui::soft_key_labels.upper(1) = KAM("RES");
    ui::draw_soft_keys(ui::soft_key_labels);
    ui::draw_message_line(message_kind, 0);
}

}  // namespace

void screen_question() {
    draw_picture();
    const std::uint8_t code = state_byte(protocol::message_code);
    ui::SoftKeyLabels& keys = ui::soft_key_labels;
    if (code != hint_wait) keys.upper(1) = KAM("GO");
    if (code == hint_new_wheel) {
        keys.upper(0) = KAM("JA");
        keys.upper(1) = KAM("NEIN");
    }
    ui::draw_soft_keys(keys);
    ui::draw_message_line(129, 0);
}

void screen_go_prompt() {
    draw_picture();
    ui::soft_key_labels.upper(1) = KAM("GO");
    ui::draw_soft_keys(ui::soft_key_labels);
    ui::draw_message_line(132, 0);
}

void screen_waiting() {
    draw_picture();
    ui::draw_soft_keys(ui::soft_key_labels);
    ui::draw_message_line(134, 0);
}

void screen_setup_number() {
    draw_numbered_heading(KAM("SETUP "), 130);
}

void screen_adjust_dresser() {
    draw_numbered_heading(KAM("ADJ DIA "), 131);
}

void screen_value_entry() {
    ui::draw_canvas_frame();
    ui::draw_header_panel(ui::header_setup_value);
    ui::soft_key_labels.upper(0) = KAM("SET");
    ui::draw_soft_keys(ui::soft_key_labels);
    ui::draw_axis_bar_panel(0);
    ui::draw_message_line(128, 0);
}

}  // namespace r47::screens
