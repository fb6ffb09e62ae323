#include "link/receiver.h"

#include <cstring>

#include "link/serial.h"
#include "platform/machine.h"
#include "protocol/protocol.h"

namespace r47::link {

DeliveredFrame delivered_frame;
std::uint16_t rx_state = rx_idle;
std::uint8_t rx_type = 0;
std::uint8_t rx_length = 0;
std::uint8_t rx_index = 0;
std::uint8_t rx_sum = 0;
std::uint8_t rx_buffer[256];
std::uint8_t rx_gap_ticks = rx_gap_reload;
std::uint8_t link_alive_ticks = 0;
std::uint8_t comm_lost = 0;

namespace {

constexpr std::uint8_t iir_received_data = 0x04;

void frame_ended() {
    rx_state = rx_idle;
    if (rx_sum != 0) return;  // a bad checksum is dropped without a word
    link_alive_ticks = link_alive_reload;
    delivered_frame.type = rx_type;
    delivered_frame.length = rx_length;
    std::memcpy(delivered_frame.payload, rx_buffer, sizeof rx_buffer);
    comm_lost = 0;
    platform::post_wakeup();
}

void step(std::uint8_t c) {
    switch (rx_state) {
        case rx_idle:
            if (c == protocol::frame_start) {
                rx_sum = protocol::frame_start;
                rx_state = rx_start_seen;
            }
            break;
        case rx_start_seen:
            // Anything but a type byte drops the frame, and is not taken as a new start either.
            if (c >= protocol::first_frame_type && c <= protocol::last_frame_type) {
                rx_type = c;
                rx_sum = static_cast<std::uint8_t>(rx_sum + c);
                rx_state = rx_type_seen;
            } else {
                rx_state = rx_idle;
            }
            break;
        case rx_type_seen:
            rx_length = c;
            rx_index = 0;
            rx_sum = static_cast<std::uint8_t>(rx_sum + c);
            rx_state = rx_data;
            break;
        default:
            rx_sum = static_cast<std::uint8_t>(rx_sum + c);
            if (rx_index < rx_length) {
                rx_buffer[rx_index++] = c;
            } else {
                frame_ended();
            }
            break;
    }
}

}  // namespace

void uart_receive_interrupt() {
    if (platform::in(static_cast<std::uint16_t>(uart_base + 2)) & iir_received_data) {
        std::uint8_t c = platform::in(uart_base);
        rx_gap_ticks = rx_gap_reload;
        step(c);
    }
    // Parity, framing and overrun are not looked at: reading RBR and LSR clears whatever is left.
    (void)platform::in(uart_base);
    (void)platform::in(static_cast<std::uint16_t>(uart_base + 5));
    platform::out(0x20, 0x20);  // non-specific end of interrupt
}

void receiver_power_on() {
    delivered_frame.type = 0;
    delivered_frame.length = 0;
    std::memset(delivered_frame.payload, 0, sizeof delivered_frame.payload);
    rx_state = rx_idle;
    rx_type = 0;
    rx_length = 0;
    rx_index = 0;
    rx_sum = 0;
    std::memset(rx_buffer, 0, sizeof rx_buffer);
    rx_gap_ticks = rx_gap_reload;
    link_alive_ticks = 0;
    comm_lost = 0;
}

}  // namespace r47::link
