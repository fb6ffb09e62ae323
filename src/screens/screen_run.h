// Pieces the operating screens share: the state bytes they read, the scratch text, the icon
// group beside the title box and the handwheel marker at one of its fixed places.
#pragma once

#include <cstdint>

#include "link/state_image.h"
#include "protocol/protocol.h"

namespace r47::screens {

inline std::uint8_t state_byte(std::size_t offset) {
    return link::state[offset];
}
inline bool state_bit(std::size_t offset, int bit) {
    return (link::state[offset] >> bit) & 1;
}

// text_scratch as a text buffer: titles, copied labels and value lines are built there.
inline char* scratch_text() {
    return reinterpret_cast<char*>(link::state.at(protocol::text_scratch));
}

// "D", the narrow capital I, "A": the dressing title, in the title font.
inline constexpr char dressing_title[] = {'D', '\x7F', 'A', '\0'};

// Icon groups beside the title box: the cycle's symbol, a 5-pixel blank, then the symbol of a
// running cycle (0x24 0x25) or of editing (0x22 0x23).
inline constexpr char p_run_icons[] = {'\x30', '\x15', '\x24', '\x25', '\0'};
inline constexpr char a_run_icons[] = {'\x31', '\x32', '\x15', '\x24', '\x25', '\0'};
inline constexpr char p_edit_icons[] = {'\x30', '\x15', '\x22', '\x23', '\0'};
inline constexpr char a_edit_icons[] = {'\x31', '\x32', '\x15', '\x22', '\x23', '\0'};

// The cycle symbols beside the title box, in the icon font.
void draw_icon_group(const char* glyphs);

// Entries of the handwheel marker's table of places.
enum MarkerPlace : std::uint8_t {
    marker_beside_position = 0,    // (141, 63)
    marker_beside_last = 1,        // (141, 153)
    marker_beside_difference = 2,  // (141, 123)
    marker_beside_offset = 3,      // (141, 93)
    marker_beside_list = 4,        // (148, 16)
    marker_setup_menu = 5,         // (8, 64)
    marker_setup_value = 6,        // (8, 172)
    marker_group_list = 7,         // (8, 64)
    marker_group_chooser = 8,      // (158, 64)
};
void draw_marker_at(MarkerPlace place, std::uint8_t multiplier);

}  // namespace r47::screens
