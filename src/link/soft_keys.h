// F1-F4 captured from the keyboard interrupt, and the transmitter that reports them.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace r47::link {

// Index 0-3 = F1-F4, 1 while held. Written only by the keyboard interrupt.
extern volatile std::uint16_t soft_key_down[4];
// The key states last reported by an event, F1-F4; 0xFFFF (neither state) until the first.
extern std::uint16_t last_sent_key[4];
// The selector position last sent in a status pair; 0xFF until the first.
extern std::uint8_t last_sent_selector;
// The handler that held INT 9 before the hook.
extern platform::Handler saved_keyboard_handler;

// Ticks between status pairs when nothing else makes one due.
inline constexpr std::uint16_t status_resend_period = 55;

void keyboard_hook_install();
void keyboard_hook_remove();
// INT 9: F1-F4 set and clear their flags and never reach the key buffer; every key goes
// through the previous handler, which does the keyboard's own work.
void keyboard_interrupt();
// Sends at most one message to the controller; true if it sent one (the main loop then runs
// another pass at once instead of halting).
bool transmit_key_state();

void soft_keys_power_on();

}  // namespace r47::link
