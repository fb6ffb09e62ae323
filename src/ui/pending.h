// Two names that the graphics and link rooms are adding at the moment; declared here until
// their headers carry them.
#pragma once

#include <cstdint>

namespace r47::gfx {
void clear_canvas(std::uint8_t colour);
}

namespace r47::link {
// Toggled between 0x00 and 0xFF by the timer tick; blinking elements show lit while non-zero.
extern std::uint8_t blink_phase;
}
