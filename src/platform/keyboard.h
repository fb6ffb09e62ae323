// The keyboard controller's data port (0x60) and the BIOS INT 9 handler that files keys into
// the 16-word ring of the BIOS data area.
#pragma once

#include <cstdint>

namespace r47::platform {

class Keyboard {
  public:
    // A scan code arrives from the keyboard: port 0x60 now holds it until the next one.
    void deliver(std::uint8_t scan_code) { port60_ = scan_code; }
    std::uint8_t port60() const { return port60_; }

    // The BIOS INT 9 handler (installed on vector 9 at machine reset).
    static void bios_int9();

    // Shift flags at 0040:0017 and whether the last byte was the 0xE0 prefix.
    std::uint8_t port60_ = 0;
    bool extended_ = false;
};

}  // namespace r47::platform
