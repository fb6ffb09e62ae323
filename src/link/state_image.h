// The terminal's whole picture of the machine: one flat record into which the received blocks
// are copied and from which every screen reads, by offset. Multi-byte values are big-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace r47::link {

struct StateImage {
    static constexpr std::size_t size = 457;
    std::uint8_t bytes[size];

    std::uint8_t& operator[](std::size_t offset) { return bytes[offset]; }
    std::uint8_t operator[](std::size_t offset) const { return bytes[offset]; }
    std::uint8_t* at(std::size_t offset) { return bytes + offset; }
    const std::uint8_t* at(std::size_t offset) const { return bytes + offset; }
};

// The one instance.
extern StateImage state;

// Regions.
inline constexpr std::size_t number_scratch = 0;  // 64 bytes: one formatted number
inline constexpr std::size_t text_scratch = 64;   // 64 bytes: composed lines
inline constexpr std::size_t scratch_size = 64;
inline constexpr std::size_t diag_overlay = 128;  // the terminal's own flag
inline constexpr std::size_t y_block = 129;       // 8 bytes, "Y" frames
inline constexpr std::size_t x_block = 137;       // 52 bytes, "X" frames
inline constexpr std::size_t w_block = 189;       // 52 bytes, "W" frames
inline constexpr std::size_t common_block = 241;  // 89 bytes, "U", "V", "W", "X" frames
inline constexpr std::size_t v_block = 330;       // 75 bytes, "V" frames: machine parameters
inline constexpr std::size_t u_block = 405;       // 52 bytes, "U" frames: program parameters

// Common block fields.
inline constexpr std::size_t reference_position = 241;  // s24
inline constexpr std::size_t difference_base = 244;     // s24
inline constexpr std::size_t axis_span_end = 247;       // s24
inline constexpr std::size_t axis_span_start = 250;     // s24
inline constexpr std::size_t position_state = 253;      // flags
inline constexpr std::size_t limit_right_1 = 254;       // s24
inline constexpr std::size_t limit_left_1 = 257;        // s24
inline constexpr std::size_t limit_right_2 = 260;       // s24
inline constexpr std::size_t limit_left_2 = 263;        // s24
inline constexpr std::size_t difference_ref_a = 269;    // s24
inline constexpr std::size_t difference_ref_v = 272;    // s24
inline constexpr std::size_t override_percent = 275;    // u8
inline constexpr std::size_t message_code = 276;        // u8
inline constexpr std::size_t screen_number = 277;       // u8
inline constexpr std::size_t screen_item = 278;         // u8
inline constexpr std::size_t live_count = 279;          // u8
inline constexpr std::size_t cycle_step = 280;          // u8
inline constexpr std::size_t cursor = 281;              // u8
inline constexpr std::size_t aux_code = 282;            // u8
inline constexpr std::size_t position_value = 283;      // s24
inline constexpr std::size_t last_value = 286;          // s24
inline constexpr std::size_t screen_flags = 289;        // flags
inline constexpr std::size_t caution_flags = 290;       // flags
inline constexpr std::size_t program_flags = 291;       // flags
inline constexpr std::size_t limit_flags = 292;         // flags
inline constexpr std::size_t right_time = 293;          // u8
inline constexpr std::size_t left_time = 294;           // u8
inline constexpr std::size_t setup_value = 295;         // s24
inline constexpr std::size_t setup_byte = 297;          // u8, last byte of setup_value
inline constexpr std::size_t diag_line_1 = 298;         // 16 bytes
inline constexpr std::size_t diag_line_2 = 314;         // 16 bytes
inline constexpr std::size_t diag_line_size = 16;

// "Y" block.
inline constexpr std::size_t time_box_enable = 133;  // u8: 1 enables the time boxes

// "X" block: dressing.
inline constexpr std::size_t dressing_abi = 170;   // u8
inline constexpr std::size_t dressing_kaud = 171;  // u8
inline constexpr std::size_t dressing_nxd = 172;   // u8

// "W" block: group cycle.
inline constexpr std::size_t group_slots = 224;  // 10 x u8, program codes of slots 0-9
inline constexpr std::size_t group_tp = 234;     // s24, thousandths
inline constexpr std::size_t group_spe1 = 237;   // u8

// "U" block.
inline constexpr std::size_t offset_value = 451;  // s24

// Every byte 0, as at program start.
void state_image_power_on();

}  // namespace r47::link
