#include "link/serial.h"

#include <algorithm>

#include "link/receiver.h"

namespace r47::link {

std::uint16_t uart_base = 0x3F8;
std::uint8_t uart_vector = 0x0C;
std::uint8_t uart_irq_mask = 0x10;
platform::Handler saved_uart_handler = nullptr;
platform::Handler saved_tick_handler = nullptr;
std::uint16_t status_resend_ticks = 0;
std::uint8_t blink_ticks = 0;
std::uint8_t blink_phase = 0x00;

namespace {

// Offsets of the UART registers from uart_base.
constexpr std::uint16_t reg_data = 0;  // RBR / THR
constexpr std::uint16_t reg_ier = 1;
constexpr std::uint16_t reg_divisor_low = 0;   // with the divisor latch open
constexpr std::uint16_t reg_divisor_high = 1;  // with the divisor latch open
constexpr std::uint16_t reg_lcr = 3;
constexpr std::uint16_t reg_mcr = 4;
constexpr std::uint16_t reg_lsr = 5;

constexpr std::uint8_t lsr_thr_empty = 0x20;
constexpr std::uint16_t pic_mask_port = 0x21;

void uart_out(std::uint16_t reg, std::uint8_t value) {
    platform::out(static_cast<std::uint16_t>(uart_base + reg), value);
}

// What timer_tick will do on the ticks ahead: a count of n wakes the main loop on the n-th tick
// from now; the blink steps on the tick after its count reached 0.
platform::TickOutlook tick_outlook() {
    std::uint32_t due = platform::no_tick_due;
    if (status_resend_ticks != 0) due = std::min<std::uint32_t>(due, status_resend_ticks);
    if (link_alive_ticks != 0) due = std::min<std::uint32_t>(due, link_alive_ticks);
    return {due, blink_ticks + 1u, blink_phase, saved_tick_handler};
}

}  // namespace

void serial_start(std::uint16_t port) {
    if (port == 1) {
        uart_base = 0x3F8;
        uart_irq_mask = 0x10;  // IRQ 4
        uart_vector = platform::vector_com1;
    } else {
        uart_base = 0x2F8;
        uart_irq_mask = 0x08;  // IRQ 3
        uart_vector = platform::vector_com2;
    }
    rx_state = rx_idle;

    uart_out(reg_lcr, 0x03);
    uart_out(reg_ier, 0x00);          // no interrupt while the line is set up
    uart_out(reg_lcr, 0x80);          // divisor latch
    uart_out(reg_divisor_low, 0x01);  // divisor 1: 115200 baud from the 1.8432 MHz clock
    uart_out(reg_divisor_high, 0x00);
    uart_out(reg_lcr, 0x1B);  // 8 data bits, even parity, 1 stop bit, latch closed
    // OUT2 puts the UART's interrupt on the IRQ line. DTR and RTS stay off: no handshake.
    uart_out(reg_mcr, 0x08);

    saved_uart_handler = platform::get_vector(uart_vector);
    platform::set_vector(uart_vector, uart_receive_interrupt);
    saved_tick_handler = platform::get_vector(platform::vector_user_tick);
    platform::set_vector(platform::vector_user_tick, timer_tick);
    // A host that sleeps between ticks asks it when the next one matters. It stays installed
    // after serial_stop: the machine reads it only while timer_tick holds INT 1Ch.
    platform::set_tick_hint(timer_tick, tick_outlook);

    // Unmask the line and enable received-data interrupts only once both handlers are in place.
    platform::disable_interrupts();
    std::uint8_t mask = platform::in(pic_mask_port);
    platform::out(pic_mask_port, static_cast<std::uint8_t>(mask & ~uart_irq_mask));
    uart_out(reg_ier, 0x01);
    platform::enable_interrupts();
}

void serial_stop() {
    if (saved_tick_handler) platform::set_vector(platform::vector_user_tick, saved_tick_handler);
    saved_tick_handler = nullptr;

    platform::disable_interrupts();
    uart_out(reg_ier, 0x00);
    std::uint8_t mask = platform::in(pic_mask_port);
    platform::out(pic_mask_port, static_cast<std::uint8_t>(mask | uart_irq_mask));
    platform::enable_interrupts();

    if (saved_uart_handler) platform::set_vector(uart_vector, saved_uart_handler);
    saved_uart_handler = nullptr;
    // Line control, divisor and modem control stay as they are.
}

void serial_send_byte(std::uint8_t byte) {
    while ((platform::in(static_cast<std::uint16_t>(uart_base + reg_lsr)) & lsr_thr_empty) == 0) {
    }
    uart_out(reg_data, byte);
}

void timer_tick() {
    // Only a change that a pass acts on wakes the main loop: a blink step, the resend falling due,
    // the link running out. The receiver's gap reset changes nothing on the screen.
    bool wake = false;
    if (status_resend_ticks != 0) {
        --status_resend_ticks;
        if (status_resend_ticks == 0) wake = true;
    }
    if (blink_ticks != 0) {
        --blink_ticks;
    } else {
        blink_ticks = 9;
        blink_phase = static_cast<std::uint8_t>(~blink_phase);
        wake = true;
    }
    if (link_alive_ticks != 0) {
        --link_alive_ticks;
        if (link_alive_ticks == 0) wake = true;
    }
    if (rx_gap_ticks != 0) {
        --rx_gap_ticks;
    } else {
        // Silence since the last byte: a frame in progress is abandoned.
        rx_state = rx_idle;
        rx_gap_ticks = 2;
    }
    if (wake) platform::post_wakeup();
    platform::chain(saved_tick_handler);
}

void serial_power_on() {
    uart_base = 0x3F8;
    uart_vector = platform::vector_com1;
    uart_irq_mask = 0x10;
    saved_uart_handler = nullptr;
    saved_tick_handler = nullptr;
    status_resend_ticks = 0;
    blink_ticks = 0;
    blink_phase = 0x00;
}

}  // namespace r47::link
