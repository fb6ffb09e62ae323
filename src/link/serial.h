// The PC side of the controller link: the UART programmed for 115200 8E1, its interrupt and
// the timer tick hooked, and the one way bytes go out.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace r47::link {

// The port chosen at start-up: I/O base, interrupt vector and its 8259 mask bit.
extern std::uint16_t uart_base;
extern std::uint8_t uart_vector;
extern std::uint8_t uart_irq_mask;

// The handlers that held the UART's vector and INT 1Ch before start-up.
extern platform::Handler saved_uart_handler;
extern platform::Handler saved_tick_handler;

// Counted down by the timer tick. status_resend_ticks is set by the transmitter.
extern std::uint16_t status_resend_ticks;
extern std::uint8_t blink_ticks;
// 0x00 or 0xFF, inverted every tenth tick; the axis bar blinks its markers with it.
extern std::uint8_t blink_phase;

void serial_start(std::uint16_t port);
void serial_stop();
// Waits until the transmitter holding register is empty, then hands it the byte.
void serial_send_byte(std::uint8_t byte);

// INT 1Ch: the link's countdowns and the blink phase, then the previous tick handler.
void timer_tick();

void serial_power_on();

}  // namespace r47::link
