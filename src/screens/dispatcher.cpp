#include "screens/dispatcher.h"

#include <array>

#include "gfx/panel.h"
#include "link/state_image.h"
#include "screens/descriptors.h"
#include "screens/overlay.h"
#include "screens/screens.h"
#include "ui/header_panel.h"
#include "ui/soft_keys.h"

namespace r47::screens {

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

}  // namespace

ScreenOperation screen_for(std::uint8_t screen_number) {
    return screen_index[screen_number];
}

void draw_screen() {
    // Captions never carry over: a screen that sets none shows four empty keys.
    for (const char*& t : ui::soft_key_labels.text) t = nullptr;
    // Nor does the record of the header panel: a screen without one leaves it unshown.
    ui::header_shown.shown = false;
    screen_for(link::state[link::screen_number])();
    if (link::state[link::diag_overlay] != 0) draw_diag_overlay();
    // The canvas lies off-screen: one copy at the end keeps a half-drawn screen out of sight.
    gfx::copy_canvas_to_screen();
}

}  // namespace r47::screens
