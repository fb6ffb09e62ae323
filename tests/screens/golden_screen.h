// A screen state by name, rendered through the whole program on the scripted host.
//
// A state is what the controller last sent, written field by field in display units, and what
// the terminal's earlier passes left behind that the frame does not carry:
//
//     {"p_program_edit_fv",
//      "screen_number 26, screen_item 3, cursor 1, screen_flags 0x11, FV 123.456",
//      "list_top_p_program 4, blink_phase 0"}
//
// Terminal settings: blink_phase (0 or 255), held_position (thousandths), overlay (0 or 1), the
// six list_top_* scroll positions, and ticks N (timer ticks after the frames, before the last
// pass: 91 lets the link count as lost).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "screens/golden_png.h"

namespace r47::test {

struct ScreenState {
    const char* name;
    const char* fields;    // the controller's fields; nullptr: no frame has arrived
    const char* terminal;  // what earlier passes left; may be empty
};

// The first code of text without a glyph in the font (a gap on the screen), or -1; -1 for null.
int missing_glyph(const char* text, std::uint8_t font_id);

// Test output names a state by its name.
inline void PrintTo(const ScreenState& state, std::ostream* os) {
    *os << state.name;
}

// The frames a state's fields make, in the order they are sent ("Y", "X", "W", "V", "U"), all
// carrying the same common block. Empty for a state without fields.
bool state_frames(const ScreenState& state, std::vector<std::uint8_t>& wire, std::string& error);

// The state as an input of the whole-program fuzz target: its frames, passes to apply them, its
// ticks, and the overlay switched on with the keys (F3 held, F4 pressed).
bool fuzz_seed(const ScreenState& state, std::vector<std::uint8_t>& seed, std::string& error);

// A fresh machine and program, the state's frames and ticks, its terminal settings, one more
// pass, then the program's shutdown; out receives the display window, 320 x 240 colour numbers,
// and palette the colours the program had set for them; page, where given, the whole visible
// page, 640 x 480 colour numbers.
bool render_screen_state(const ScreenState& state, Picture& out, Palette& palette,
                         std::string& error, Picture* page = nullptr);

}  // namespace r47::test
