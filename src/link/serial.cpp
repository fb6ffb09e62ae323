#include "link/serial.h"

namespace r47::link {

void serial_start(std::uint16_t) {}
void serial_stop() {}
void serial_send_byte(std::uint8_t) {}

}  // namespace r47::link
