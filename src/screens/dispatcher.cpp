#include "screens/dispatcher.h"

#include <array>
#include <cstring>

#include "gfx/display_mode.h"
#include "gfx/panel.h"
#include "gfx/primitives.h"
#include "link/receiver.h"
#include "link/serial.h"
#include "link/state_image.h"
#include "protocol/protocol.h"
#include "screens/descriptors.h"
#include "screens/overlay.h"
#include "screens/screens.h"
#include "ui/axis_bar.h"
#include "ui/header_panel.h"
#include "ui/soft_keys.h"

namespace r47::screens {

std::uint64_t screens_drawn = 0;

namespace {

struct ScreenEntry {
    std::uint8_t number;
    ScreenOperation operation;
};

// The numbers the controller uses; every other number is a screen this terminal does not know.
constexpr ScreenEntry screen_table[] = {
    {0, screen_manual},          {1, screen_dressing_run},   {3, screen_setup},
    {5, screen_setup_number},    {6, screen_a_cycle_run},    {8, screen_value_entry},
    {11, screen_adjust_dresser}, {12, screen_question},      {14, screen_group_edit},
    {16, screen_group_run},      {21, screen_p_cycle_run},   {22, screen_diagnostic_mode},
    {26, screen_p_program_edit}, {27, screen_p_program_run}, {28, screen_p_cycle_edit},
    {29, screen_go_prompt},      {31, screen_a_cycle_edit},  {32, screen_a_program_run},
    {33, screen_a_program_edit}, {38, screen_dressing_edit}, {255, screen_waiting},
};

// One entry per byte value, so the choice is one load whatever the controller sends.
constexpr std::array<ScreenOperation, 256> build_screen_index() {
    std::array<ScreenOperation, 256> index{};
    for (auto& op : index) op = screen_unknown_mode;
    for (const ScreenEntry& e : screen_table) index[e.number] = e.operation;
    return index;
}

constexpr std::array<ScreenOperation, 256> screen_index = build_screen_index();

// Everything a screen is drawn from that can change: the state image past its two scratch
// areas (which every screen writes before it reads them), the texts and positions the screens
// keep from pass to pass, the link's state, the blink phase where the screen looked at it, and
// the mode sets that clear the page. The same inputs draw the same picture and leave the same
// things kept, so a screen whose inputs are those it left last time has nothing to do.
struct Inputs {
    std::uint8_t state[link::StateImage::size - protocol::diag_overlay];
    char value_lines[value_line_count][value_line_size];
    std::uint8_t list_tops[6];
    std::uint8_t comm_lost;
    std::uint8_t blink_phase;  // 0 unless the screen looked at it
    std::int32_t held_position;
    std::uint32_t display_mode_changes;
    bool blink_phase_read;

    // What the screen is drawn from now, the blink phase counted if `blink` says the screen
    // looks at it.
    void take(bool blink) {
        std::memcpy(state, link::state.at(protocol::diag_overlay), sizeof state);
        std::memcpy(value_lines, screens::value_lines, sizeof value_lines);
        list_tops[0] = list_top_p_program;
        list_tops[1] = list_top_a_program;
        list_tops[2] = list_top_group;
        list_tops[3] = list_top_group_names;
        list_tops[4] = list_top_parameters;
        list_tops[5] = list_top_setup_menu;
        comm_lost = link::comm_lost;
        blink_phase = blink ? link::blink_phase : 0;
        held_position = ui::held_position;
        display_mode_changes = gfx::display_mode_changes;
        blink_phase_read = blink;
    }
    bool operator==(const Inputs& o) const {
        return std::memcmp(state, o.state, sizeof state) == 0 &&
               std::memcmp(value_lines, o.value_lines, sizeof value_lines) == 0 &&
               std::memcmp(list_tops, o.list_tops, sizeof list_tops) == 0 &&
               comm_lost == o.comm_lost && blink_phase == o.blink_phase &&
               held_position == o.held_position && display_mode_changes == o.display_mode_changes &&
               blink_phase_read == o.blink_phase_read;
    }
};

// After the screen last ran (with or without its pixels), and after its picture was drawn.
struct Ran {
    bool valid = false;
    Inputs inputs;

    // The screen's inputs now are those it left: running it again changes nothing.
    bool unchanged() const {
        if (!valid) return false;
        Inputs now;
        now.take(inputs.blink_phase_read);
        return now == inputs;
    }
    void note() {
        valid = true;
        inputs.take(ui::blink_phase_read);
    }
};

Ran last_run;
Ran last_drawn;

void run_screen() {
    // Captions never carry over: a screen that sets none shows four empty keys.
    for (const char*& t : ui::soft_key_labels.text) t = nullptr;
    // Nor does the record of the header panel: a screen without one leaves it unshown.
    ui::header_shown.shown = false;
    ui::blink_phase_read = false;
    screen_for(link::state[protocol::screen_number])();
    if (link::state[protocol::diag_overlay] != 0) draw_diag_overlay();
    // The canvas lies off-screen: one copy at the end keeps a half-drawn screen out of sight.
    gfx::copy_canvas_to_screen();
}

}  // namespace

ScreenOperation screen_for(std::uint8_t screen_number) {
    return screen_index[screen_number];
}

void draw_screen() {
    run_screen();
    ++screens_drawn;
    last_run.note();
    last_drawn = last_run;
}

void update_screen() {
    if (last_run.unchanged()) return;
    gfx::pixels_held = true;
    run_screen();
    gfx::pixels_held = false;
    last_run.note();
}

bool show_screen() {
    if (last_drawn.unchanged()) return false;
    draw_screen();
    return true;
}

void dispatcher_power_on() {
    screens_drawn = 0;
    last_run.valid = false;
    last_drawn.valid = false;
}

}  // namespace r47::screens
