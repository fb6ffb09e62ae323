// The controller's side of the wire, by name: a state image written field by field in the units
// the screens show ("screen_number 26, screen_item 3, cursor 7, FV 123.456"), whole frames cut
// out of it, and the terminal's two-byte messages told in words.
//
//     host::Image image{};                       // all bytes 0
//     std::string error;
//     if (!host::apply_fields(image, "screen_number 26, cursor 7, FV 123.456", error)) ...
//     std::vector<std::uint8_t> u = host::build_frame(image, 'U');   // 0xAA 'U' 141 ... sum
//     host::describe(host::decode_message(0x6C, 0x03))               // "F2 pressed"
//
// Tests, golden fixtures, the simulator and its scenarios all write state through this one
// table, so a field is named once and never as a byte offset.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/protocol.h"

namespace r47::host {

// The controller's picture of what it shows: the same 457 bytes, at the same offsets, as the
// terminal's state image. Frames carry its received blocks.
using Image = std::array<std::uint8_t, protocol::state_image_size>;

enum class Encoding : std::uint8_t {
    u8,     // 0 to 255
    s8,     // -128 to 127
    u16,    // 0 to 65535, big-endian
    s24,    // -8388608 to 8388607, big-endian
    milli,  // s24 in thousandths, written 123.456 (up to three decimals)
    flags,  // a byte of bits, written 0x41, 0b01000001 or 65; read back in hexadecimal
    text,   // 16 bytes of text in quotes, UTF-8 in the scenario, code-page bytes in the image
};

// A name for one value of a byte field ("on", "mm", "Pgm3", "Z TCHIN").
struct Symbol {
    const char* name;
    std::uint8_t value;
};

struct Field {
    const char* name;
    std::uint16_t offset;
    Encoding encoding;
    std::span<const Symbol> symbols = {};  // names accepted for values, and used when reading back
};

// Every named field: the common block, the "Y", "X", "W" block fields, the program and cycle
// parameters of the "U" block (FV, X0, F1, INCL, DW, Oo3, ...), the machine parameters P1-P59
// of the "V" block (those that show a value), and the group slots group_slot_0 to group_slot_9.
std::span<const Field> fields();
// Exact, case-sensitive; nullptr when there is no such field.
const Field* find_field(std::string_view name);
// Bytes the encoding occupies in the image.
std::size_t encoding_width(Encoding encoding);

// Stores a value written in the field's units. Returns false, the image untouched and a message
// in error, when the text is not a value of the field ("300 is out of range 0 to 255").
bool set_field(Image& image, const Field& field, std::string_view text, std::string& error);
// Adds a delta in the field's units ("cursor 1", "position_value -0.250"). Returns false, the
// image untouched, when the field is a text or the sum leaves the field's range.
bool add_to_field(Image& image, const Field& field, std::string_view delta, std::string& error);
// The value as text that set_field reads back to the same bytes.
std::string field_text(const Image& image, const Field& field);

// One line of assignments "name value, name value, ...", applied left to right; "name = value"
// reads the same. Returns false at the first bad assignment with a message naming it (values
// before it are stored).
bool apply_fields(Image& image, std::string_view line, std::string& error);

// Frames, controller to terminal: 0xAA, type, length, data, checksum (byte sum 0 modulo 256).
std::vector<std::uint8_t> frame_bytes(std::uint8_t type, const std::uint8_t* data,
                                      std::size_t length);
// Data bytes a frame of this type carries: 'U', 'W', 'X' 141, 'V' 164, 'Y' 8; 0 for another type.
std::size_t payload_length(char type);
// A whole frame of type 'U' to 'Y' with the blocks of its type cut from the image: 'U' the "U"
// block then the common block, 'V' the machine parameters then the common block, 'W' and 'X'
// their blocks then the common block, 'Y' the "Y" block. Empty for another type.
std::vector<std::uint8_t> build_frame(const Image& image, char type);
// The other way: when bytes hold exactly one good frame of type 'U' to 'Y' with at least its
// type's data, copies its blocks into the image as the terminal does and returns true.
bool take_frame(Image& image, std::span<const std::uint8_t> bytes);

// Messages, terminal to controller: status 0x0F s, key pressed 0x6C k, key released 0x4C k.
struct TerminalMessage {
    enum class Kind : std::uint8_t { status, pressed, released, stray };
    Kind kind = Kind::stray;
    std::uint8_t selector = 0;   // status: the selector position 0-4
    std::uint8_t keys_down = 0;  // status: bit n set while Fn+1 is down (bit 0 F1 ... bit 3 F4)
    std::uint8_t key = 0;        // pressed/released: 1-4 for F1-F4
    std::uint8_t bytes[2] = {0, 0};
    std::uint8_t length = 0;  // bytes of the message on the wire (1 for a stray byte)
};

// The status byte for a selector position and keys (bit 0 F1 ... bit 3 F4), as the terminal
// builds it.
std::uint8_t status_byte(std::uint8_t selector, std::uint8_t keys_down);
// Reads a two-byte message. A pair that is no message decodes as stray.
TerminalMessage decode_message(std::uint8_t first, std::uint8_t second);
// "status: selector 2, F1 down, F3 down", "status: selector 0, no key down", "F2 pressed",
// "F4 released", "stray byte 0x13".
std::string describe(const TerminalMessage& message);

// Splits the terminal's byte stream into messages. The lead bytes 0x0F, 0x6C and 0x4C never
// occur as a second byte, so after a lost byte the reader falls back into step by itself.
class MessageReader {
  public:
    // Feeds one byte; returns true when it completed a message (or was a stray byte).
    bool feed(std::uint8_t byte, TerminalMessage& out);

  private:
    std::uint8_t lead_ = 0;
};

}  // namespace r47::host
