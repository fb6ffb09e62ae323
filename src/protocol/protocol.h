// The controller's wire as one table of constants: the frames it sends, the blocks they carry
// and where those land in the state image, the fields that the screens read there, and the
// two-byte messages the terminal sends back. The program, the scripted host and the capture
// take their numbers from here, so an offset or a length is written once. Constants only: no
// code, and nothing of the program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace r47::protocol {

// ---- frames, controller to terminal ------------------------------------------------------
//
// frame_start, type, length n, n data bytes, checksum: the byte sum of the whole frame is 0
// modulo 256.

inline constexpr std::uint8_t frame_start = 0xAA;
inline constexpr std::uint8_t frame_u = 'U';  // "U" block (program parameters), common block
inline constexpr std::uint8_t frame_v = 'V';  // "V" block (machine parameters), common block
inline constexpr std::uint8_t frame_w = 'W';  // "W" block (group cycle), common block
inline constexpr std::uint8_t frame_x = 'X';  // "X" block (dressing), common block
inline constexpr std::uint8_t frame_y = 'Y';  // "Y" block alone
// The receiver takes these types after a start byte, and no other byte.
inline constexpr std::uint8_t first_frame_type = frame_u;
inline constexpr std::uint8_t last_frame_type = frame_y;
// Start, type and length before the data, the checksum after it.
inline constexpr std::size_t frame_header_bytes = 3;
inline constexpr std::size_t frame_overhead = frame_header_bytes + 1;

// ---- the state image ---------------------------------------------------------------------

inline constexpr std::size_t state_image_size = 457;

// The terminal's own bytes; nothing from the link reaches them.
inline constexpr std::size_t number_scratch = 0;  // 64 bytes: one formatted number
inline constexpr std::size_t text_scratch = 64;   // 64 bytes: composed lines
inline constexpr std::size_t scratch_size = 64;
inline constexpr std::size_t diag_overlay = 128;  // the diagnostic overlay's flag

// The received blocks, where they lie and how long they are. They follow each other without a
// gap up to the end of the image.
inline constexpr std::size_t y_block = 129;
inline constexpr std::size_t y_block_length = 8;
inline constexpr std::size_t x_block = 137;  // dressing
inline constexpr std::size_t x_block_length = 52;
inline constexpr std::size_t w_block = 189;  // group cycle
inline constexpr std::size_t w_block_length = 52;
inline constexpr std::size_t common_block = 241;
inline constexpr std::size_t common_block_length = 89;
inline constexpr std::size_t v_block = 330;  // machine parameters
inline constexpr std::size_t v_block_length = 75;
inline constexpr std::size_t u_block = 405;  // program and cycle parameters
inline constexpr std::size_t u_block_length = 52;

static_assert(y_block == diag_overlay + 1);
static_assert(x_block == y_block + y_block_length);
static_assert(w_block == x_block + x_block_length);
static_assert(common_block == w_block + w_block_length);
static_assert(v_block == common_block + common_block_length);
static_assert(u_block == v_block + v_block_length);
static_assert(u_block + u_block_length == state_image_size);

// What a frame carries: its type's own block first, then (all types but "Y") the common block.
inline constexpr std::size_t u_payload_length = u_block_length + common_block_length;  // 141
inline constexpr std::size_t v_payload_length = v_block_length + common_block_length;  // 164
inline constexpr std::size_t w_payload_length = w_block_length + common_block_length;  // 141
inline constexpr std::size_t x_payload_length = x_block_length + common_block_length;  // 141
inline constexpr std::size_t y_payload_length = y_block_length;                        // 8

// The block length table that the main loop hands to the message application, in its order.
inline constexpr std::size_t block_length_count = 6;
inline constexpr std::size_t lengths_u = 0;
inline constexpr std::size_t lengths_v = 1;
inline constexpr std::size_t lengths_common = 2;
inline constexpr std::size_t lengths_w = 3;
inline constexpr std::size_t lengths_x = 4;
inline constexpr std::size_t lengths_y = 5;

// ---- common block fields (s24: 24-bit signed, big-endian) ----------------------------------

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

static_assert(diag_line_2 + diag_line_size <= common_block + common_block_length);

// ---- "Y" block --------------------------------------------------------------------------

inline constexpr std::size_t time_box_enable = 133;  // u8: 1 enables the time boxes

// ---- "X" block: dressing ----------------------------------------------------------------

inline constexpr std::size_t dressing_abi = 170;   // u8, dressing increment
inline constexpr std::size_t dressing_kaud = 171;  // u8, safety on the return
inline constexpr std::size_t dressing_nxd = 172;   // u8, number of transitions

// ---- "W" block: group cycle -------------------------------------------------------------

inline constexpr std::size_t group_slots = 224;  // 10 x u8, program codes of slots 0-9
inline constexpr std::size_t group_slot_count = 10;
inline constexpr std::size_t group_tp = 234;    // s24, thousandths: changeover diameter
inline constexpr std::size_t group_spe1 = 237;  // u8: 0 adjustable traverse speed, else rapid

// ---- "U" block: the program or cycle the controller shows --------------------------------
//
// The P program, A program, P cycle and A cycle lists read the same bytes each in their own
// way; each name below is the list row's label, and a byte that two lists read differently
// has a name for each.

inline constexpr std::size_t u_x0 = 411;    // s24, thousandths: allowance plus safety
inline constexpr std::size_t u_t1 = 414;    // u8: spark-out at X1 (T1, DW1; T, DW of a cycle)
inline constexpr std::size_t u_t2 = 415;    // u8: spark-out at X2 (T2, DW2)
inline constexpr std::size_t u_fv = 416;    // s24, thousandths: workpiece diameter
inline constexpr std::size_t u_t3 = 419;    // u8: spark-out at X3 (T3, DW3)
inline constexpr std::size_t u_f1 = 421;    // u16: rough grinding speed (RIN, F of a cycle)
inline constexpr std::size_t u_incl = 422;  // s8: an A cycle's increment left
inline constexpr std::size_t u_f2 = 423;    // u16: grinding speed (MIN)
inline constexpr std::size_t u_incr = 424;  // s8: an A cycle's increment right
inline constexpr std::size_t u_f3 = 425;    // u16: finish grinding speed (FIN)
inline constexpr std::size_t u_finc = 427;  // u16: an A program's increment speed
inline constexpr std::size_t u_x1 = 429;    // s24, thousandths: end of the rough increment
inline constexpr std::size_t u_x2 = 432;    // s24, thousandths: end of the grinding speed
inline constexpr std::size_t u_uvr = 440;   // u8: where an A program's increment is given
inline constexpr std::size_t u_oz1 = 442;   // u8: Z override up to X1, per cent
inline constexpr std::size_t u_oz2 = 443;   // u8: Z override up to X2
inline constexpr std::size_t u_oz3 = 444;   // u8: Z override up to 0.00
inline constexpr std::size_t u_oo1 = 445;   // u8: workhead override up to X1
inline constexpr std::size_t u_oo2 = 446;   // u8: workhead override up to X2
inline constexpr std::size_t u_oo3 = 447;   // u8: workhead override up to 0.00

// The header panel's "Offset" box.
inline constexpr std::size_t offset_value = 451;  // s24

// The A program's names for the same bytes.
inline constexpr std::size_t u_rin = u_f1;
inline constexpr std::size_t u_min = u_f2;
inline constexpr std::size_t u_fin = u_f3;
inline constexpr std::size_t u_dw1 = u_t1;
inline constexpr std::size_t u_dw2 = u_t2;
inline constexpr std::size_t u_dw3 = u_t3;
// The P cycle's F and T, the A cycle's DW.
inline constexpr std::size_t u_f = u_f1;
inline constexpr std::size_t u_t = u_t1;
inline constexpr std::size_t u_dw = u_t1;

// ---- "V" block: the machine parameters that show a value, by their number -----------------

inline constexpr std::size_t v_p1 = 330;   // u8: BAD X
inline constexpr std::size_t v_p2 = 331;   // u8: BAD Z
inline constexpr std::size_t v_p3 = 332;   // u8: Kp X
inline constexpr std::size_t v_p4 = 333;   // s8: Kd X
inline constexpr std::size_t v_p5 = 334;   // s8: offset X
inline constexpr std::size_t v_p6 = 336;   // u8: acceleration ramp X
inline constexpr std::size_t v_p7 = 337;   // u8: deceleration ramp X
inline constexpr std::size_t v_p8 = 335;   // u8: speed limit X
inline constexpr std::size_t v_p9 = 342;   // u8: Kp Z
inline constexpr std::size_t v_p10 = 343;  // s8: Kd Z
inline constexpr std::size_t v_p11 = 344;  // s8: offset Z
inline constexpr std::size_t v_p12 = 346;  // u8: acceleration ramp Z
inline constexpr std::size_t v_p13 = 347;  // u8: deceleration ramp Z
inline constexpr std::size_t v_p14 = 345;  // u8: speed limit Z
inline constexpr std::size_t v_p15 = 352;  // u8: language
inline constexpr std::size_t v_p16 = 353;  // u8: potentiometer zero
inline constexpr std::size_t v_p17 = 354;  // u8: 0 millimetres, else inches
inline constexpr std::size_t v_p18 = 355;  // u8: laser measuring
inline constexpr std::size_t v_p19 = 356;  // u8: switch configuration
inline constexpr std::size_t v_p20 = 357;  // s24, thousandths: minimum wheel diameter
inline constexpr std::size_t v_p21 = 360;  // s24, thousandths: maximum wheel diameter
inline constexpr std::size_t v_p22 = 363;  // u8: Z gear ratio numerator
inline constexpr std::size_t v_p23 = 364;  // u8: Z gear ratio denominator
inline constexpr std::size_t v_p24 = 365;  // s24, thousandths: infeed stroke
inline constexpr std::size_t v_p25 = 368;  // u8, on/off: dwell at the reversal points
inline constexpr std::size_t v_p28 = 371;  // u8: X gear ratio numerator
inline constexpr std::size_t v_p29 = 372;  // u8: X gear ratio denominator
inline constexpr std::size_t v_p32 = 378;  // u8, on/off: angle grinding
inline constexpr std::size_t v_p33 = 379;  // u8, on/off: step plunge
inline constexpr std::size_t v_p34 = 380;  // u8: concave / convex
inline constexpr std::size_t v_p35 = 381;  // u8: wheel speed
inline constexpr std::size_t v_p37 = 383;  // u8, on/off: serial transfer
// P48 to P57: the type of program Pgm0 to Pgm9, one byte each.
inline constexpr std::size_t v_program_types = 394;
inline constexpr std::size_t program_type_count = 10;

// ---- messages, terminal to controller: two bare bytes, no frame ---------------------------

inline constexpr std::uint8_t message_status = 0x0F;    // then the status byte
inline constexpr std::uint8_t message_pressed = 0x6C;   // "l", then a key code
inline constexpr std::uint8_t message_released = 0x4C;  // "L", then a key code
// The controller's key codes and status byte bits for F1, F2, F3, F4: neither is in F-key
// order. The status byte's low nibble is the selector position + 1.
inline constexpr std::uint8_t key_codes[4] = {0, 3, 2, 1};
inline constexpr std::uint8_t status_key_bits[4] = {0x80, 0x20, 0x10, 0x40};
inline constexpr std::uint8_t status_selector_mask = 0x0F;

}  // namespace r47::protocol
