// Placeholders for the screens that are still being built: each draws nothing, and the real
// definition, once linked in, takes its place. Remove a line here when its screen lands.
#include "screens/screens.h"

namespace r47::screens {

#define R47_PENDING_SCREEN(name) __attribute__((weak)) void name() {}

R47_PENDING_SCREEN(screen_manual)
R47_PENDING_SCREEN(screen_dressing_run)
R47_PENDING_SCREEN(screen_a_cycle_run)
R47_PENDING_SCREEN(screen_group_run)
R47_PENDING_SCREEN(screen_p_cycle_run)
R47_PENDING_SCREEN(screen_setup)
R47_PENDING_SCREEN(screen_setup_number)
R47_PENDING_SCREEN(screen_value_entry)
R47_PENDING_SCREEN(screen_adjust_dresser)
R47_PENDING_SCREEN(screen_question)
R47_PENDING_SCREEN(screen_go_prompt)
R47_PENDING_SCREEN(screen_waiting)
R47_PENDING_SCREEN(screen_group_edit)
R47_PENDING_SCREEN(screen_p_cycle_edit)
R47_PENDING_SCREEN(screen_a_cycle_edit)
R47_PENDING_SCREEN(screen_dressing_edit)
R47_PENDING_SCREEN(screen_p_program_edit)
R47_PENDING_SCREEN(screen_p_program_run)
R47_PENDING_SCREEN(screen_a_program_run)
R47_PENDING_SCREEN(screen_a_program_edit)

#undef R47_PENDING_SCREEN

}  // namespace r47::screens
