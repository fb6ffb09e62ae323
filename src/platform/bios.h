// BIOS services the program calls: INT 10h video mode, INT 16h key test/read as the C runtime's
// kbhit/getch see them, and the tick count it keeps.
#pragma once

#include <cstdint>

namespace r47::platform {

// INT 10h AH=0Fh: the current mode (bit 7 echoes a no-clear set).
std::uint8_t bios_get_video_mode();
// INT 10h AH=00h: sets the mode with its default registers and palette; clears video memory
// unless bit 7 is set. A mode the display cannot show leaves the previous mode in force.
void bios_set_video_mode(std::uint8_t mode);

// The C runtime's kbhit: non-zero while a key, or the second byte of one, is waiting.
bool key_waiting();
// The C runtime's getch: the ASCII byte; for a key with ASCII 0 it returns 0 and the next call
// returns the scan code. Returns -1 if nothing is waiting (the real one would block).
int read_key();

// The BIOS tick count at 0040:006C.
std::uint32_t bios_tick_count();

}  // namespace r47::platform
