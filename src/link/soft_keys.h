// F1-F4 captured from the keyboard interrupt, and the transmitter that reports them.
#pragma once

#include <cstdint>

namespace r47::link {

// Index 0-3 = F1-F4, 1 while held. Written only by the keyboard interrupt.
extern volatile std::uint16_t soft_key_down[4];

void keyboard_hook_install();
void keyboard_hook_remove();
// Sends at most one message to the controller; true if it sent one (the main loop then runs
// another pass at once instead of halting).
bool transmit_key_state();

}  // namespace r47::link
