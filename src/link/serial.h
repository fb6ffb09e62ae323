// The PC side of the controller link: the UART programmed for 115200 8E1, its interrupt and
// the timer tick hooked, and the one way bytes go out.
#pragma once

#include <cstdint>

namespace r47::link {

void serial_start(std::uint16_t port);
void serial_stop();
void serial_send_byte(std::uint8_t byte);

}  // namespace r47::link
