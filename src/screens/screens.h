// Every screen the controller can name with screen_number. Each draws the whole canvas from
// the state image and may set the soft-key captions; draw_screen picks one per pass.
#pragma once

#include <cstdint>

namespace r47::screens {

using ScreenOperation = void (*)();

// Manual operation and the cycles running.
void screen_manual();        // 0
void screen_dressing_run();  // 1
void screen_a_cycle_run();   // 6
void screen_group_run();     // 16
void screen_p_cycle_run();   // 21

// Setup menu, its pages and the machine parameter list.
void screen_setup();  // 3

// Prompts and information.
void screen_setup_number();    // 5
void screen_value_entry();     // 8
void screen_adjust_dresser();  // 11
void screen_question();        // 12
void screen_go_prompt();       // 29
void screen_waiting();         // 255

// Cycle edit screens.
void screen_group_edit();     // 14
void screen_p_cycle_edit();   // 28
void screen_a_cycle_edit();   // 31
void screen_dressing_edit();  // 38

// Program screens.
void screen_p_program_edit();  // 26
void screen_p_program_run();   // 27
void screen_a_program_run();   // 32
void screen_a_program_edit();  // 33

// The two screens without controller data.
void screen_diagnostic_mode();  // 22
void screen_unknown_mode();     // every number not above

// The screen operation for a screen number.
ScreenOperation screen_for(std::uint8_t screen_number);

}  // namespace r47::screens
