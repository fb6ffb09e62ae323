// The frame receiver: the UART's interrupt handler that assembles the controller's frames
// (AA, type, length, data, checksum) and hands each good one over to the main loop.
#pragma once

#include <cstdint>

namespace r47::link {

// The last good frame, for the main loop to apply. payload is the whole receive buffer as it
// stood when the frame ended, so bytes beyond the frame's length are older frames' bytes.
struct DeliveredFrame {
    std::uint8_t type;  // 0 until the first good frame
    std::uint8_t length;
    std::uint8_t payload[256];
};
extern DeliveredFrame delivered_frame;

// Receiver states.
inline constexpr std::uint16_t rx_idle = 0;
inline constexpr std::uint16_t rx_start_seen = 1;
inline constexpr std::uint16_t rx_type_seen = 2;
inline constexpr std::uint16_t rx_data = 3;  // data bytes, then the checksum

extern std::uint16_t rx_state;
extern std::uint8_t rx_type;
extern std::uint8_t rx_length;
extern std::uint8_t rx_index;
extern std::uint8_t rx_sum;
extern std::uint8_t rx_buffer[256];

// Reloaded by every received byte; the timer tick puts the receiver back to idle when it runs out.
extern std::uint8_t rx_gap_ticks;
// Reloaded by every good frame; the link counts as lost when it has run down.
extern std::uint8_t link_alive_ticks;
inline constexpr std::uint8_t link_alive_reload = 90;
inline constexpr std::uint8_t rx_gap_reload = 2;

// 1 while the link counts as lost.
extern std::uint8_t comm_lost;

// The handler on the UART's vector: one received byte per interrupt.
void uart_receive_interrupt();

void receiver_power_on();

}  // namespace r47::link
