#include "host/scripted/fields.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "gfx/codepage.h"
#include "host/utf8.h"
#include "protocol/protocol.h"

namespace r47::host {

namespace {

using E = Encoding;

constexpr Symbol on_off[] = {{"off", 0}, {"on", 1}};
constexpr Symbol length_units[] = {{"mm", 0}, {"in", 1}};
constexpr Symbol switch_configs[] = {{"HTPAD", 0}, {"HDAPT", 1}};
constexpr Symbol speed_modes[] = {{"regelbar", 0}, {"schnell", 1}};
constexpr Symbol program_types[] = {{"P", 4},        {"A", 9},     {"Z TCHIN", 18},
                                    {"P TCHIN", 19}, {"P PZ", 36}, {"Z TCHIN PZ", 50},
                                    {"W", 65}};
constexpr Symbol program_names[] = {{"Pgm0", 0}, {"Pgm1", 1}, {"Pgm2", 2}, {"Pgm3", 3}, {"Pgm4", 4},
                                    {"Pgm5", 5}, {"Pgm6", 6}, {"Pgm7", 7}, {"Pgm8", 8}, {"Pgm9", 9},
                                    {"TP", 10},  {"AB", 13},  {"----", 14}};

// One table for everything the controller can say by name. Several program and cycle lists read
// the same "U" block bytes in their own way (F1 of a P program is RIN of an A program), so each
// list's names are here, each at its offset.
constexpr Field field_table[] = {
    // Common block.
    {"reference_position", protocol::reference_position, E::milli},
    {"difference_base", protocol::difference_base, E::milli},
    {"axis_span_end", protocol::axis_span_end, E::milli},
    {"axis_span_start", protocol::axis_span_start, E::milli},
    {"position_state", protocol::position_state, E::flags},
    {"limit_right_1", protocol::limit_right_1, E::milli},
    {"limit_left_1", protocol::limit_left_1, E::milli},
    {"limit_right_2", protocol::limit_right_2, E::milli},
    {"limit_left_2", protocol::limit_left_2, E::milli},
    {"difference_ref_a", protocol::difference_ref_a, E::milli},
    {"difference_ref_v", protocol::difference_ref_v, E::milli},
    {"override_percent", protocol::override_percent, E::u8},
    {"message_code", protocol::message_code, E::u8},
    {"screen_number", protocol::screen_number, E::u8},
    {"screen_item", protocol::screen_item, E::u8},
    {"live_count", protocol::live_count, E::u8},
    {"cycle_step", protocol::cycle_step, E::u8},
    {"cursor", protocol::cursor, E::u8},
    {"aux_code", protocol::aux_code, E::u8},
    {"position_value", protocol::position_value, E::milli},
    {"last_value", protocol::last_value, E::milli},
    {"screen_flags", protocol::screen_flags, E::flags},
    {"caution_flags", protocol::caution_flags, E::flags},
    {"program_flags", protocol::program_flags, E::flags},
    {"limit_flags", protocol::limit_flags, E::flags},
    {"right_time", protocol::right_time, E::u8},
    {"left_time", protocol::left_time, E::u8},
    {"setup_value", protocol::setup_value, E::milli},
    // The same three bytes as a whole number: the password digits typed so far.
    {"setup_number", protocol::setup_value, E::s24},
    {"setup_byte", protocol::setup_byte, E::u8},
    {"diag_line_1", protocol::diag_line_1, E::text},
    {"diag_line_2", protocol::diag_line_2, E::text},
    // "Y" block.
    {"time_box_enable", protocol::time_box_enable, E::u8},
    // "X" block: dressing.
    {"ABI", protocol::dressing_abi, E::u8},
    {"KAUD", protocol::dressing_kaud, E::u8},
    {"NXD", protocol::dressing_nxd, E::u8},
    // "W" block: group cycle.
    {"group_slot_0", protocol::group_slots + 0, E::u8, program_names},
    {"group_slot_1", protocol::group_slots + 1, E::u8, program_names},
    {"group_slot_2", protocol::group_slots + 2, E::u8, program_names},
    {"group_slot_3", protocol::group_slots + 3, E::u8, program_names},
    {"group_slot_4", protocol::group_slots + 4, E::u8, program_names},
    {"group_slot_5", protocol::group_slots + 5, E::u8, program_names},
    {"group_slot_6", protocol::group_slots + 6, E::u8, program_names},
    {"group_slot_7", protocol::group_slots + 7, E::u8, program_names},
    {"group_slot_8", protocol::group_slots + 8, E::u8, program_names},
    {"group_slot_9", protocol::group_slots + 9, E::u8, program_names},
    {"TP", protocol::group_tp, E::milli},
    {"SPE1", protocol::group_spe1, E::u8, speed_modes},
    // "U" block: P program.
    {"FV", protocol::u_fv, E::milli},
    {"X0", protocol::u_x0, E::milli},
    {"X1", protocol::u_x1, E::milli},
    {"X2", protocol::u_x2, E::milli},
    {"F1", protocol::u_f1, E::u16},
    {"F2", protocol::u_f2, E::u16},
    {"F3", protocol::u_f3, E::u16},
    {"T1", protocol::u_t1, E::u8},
    {"T2", protocol::u_t2, E::u8},
    {"T3", protocol::u_t3, E::u8},
    {"Oz1", protocol::u_oz1, E::u8},
    {"Oz2", protocol::u_oz2, E::u8},
    {"Oz3", protocol::u_oz3, E::u8},
    {"Oo1", protocol::u_oo1, E::u8},
    {"Oo2", protocol::u_oo2, E::u8},
    {"Oo3", protocol::u_oo3, E::u8},
    // A program.
    {"RIN", protocol::u_rin, E::u16},
    {"MIN", protocol::u_min, E::u16},
    {"FIN", protocol::u_fin, E::u16},
    {"FINC", protocol::u_finc, E::u16},
    {"DW1", protocol::u_dw1, E::u8},
    {"DW2", protocol::u_dw2, E::u8},
    {"DW3", protocol::u_dw3, E::u8},
    {"UVR", protocol::u_uvr, E::u8},
    // P cycle and A cycle.
    {"F", protocol::u_f, E::u16},
    {"T", protocol::u_t, E::u8},
    {"INCL", protocol::u_incl, E::s8},
    {"INCR", protocol::u_incr, E::s8},
    {"DW", protocol::u_dw, E::u8},
    {"offset_value", protocol::offset_value, E::milli},
    // "V" block: the machine parameters that show a value.
    {"P1", protocol::v_p1, E::u8},
    {"P2", protocol::v_p2, E::u8},
    {"P3", protocol::v_p3, E::u8},
    {"P4", protocol::v_p4, E::s8},
    {"P5", protocol::v_p5, E::s8},
    {"P6", protocol::v_p6, E::u8},
    {"P7", protocol::v_p7, E::u8},
    {"P8", protocol::v_p8, E::u8},
    {"P9", protocol::v_p9, E::u8},
    {"P10", protocol::v_p10, E::s8},
    {"P11", protocol::v_p11, E::s8},
    {"P12", protocol::v_p12, E::u8},
    {"P13", protocol::v_p13, E::u8},
    {"P14", protocol::v_p14, E::u8},
    {"P15", protocol::v_p15, E::u8},
    {"P16", protocol::v_p16, E::u8},
    {"P17", protocol::v_p17, E::u8, length_units},
    {"P18", protocol::v_p18, E::u8},
    {"P19", protocol::v_p19, E::u8, switch_configs},
    {"P20", protocol::v_p20, E::milli},
    {"P21", protocol::v_p21, E::milli},
    {"P22", protocol::v_p22, E::u8},
    {"P23", protocol::v_p23, E::u8},
    {"P24", protocol::v_p24, E::milli},
    {"P25", protocol::v_p25, E::u8, on_off},
    {"P28", protocol::v_p28, E::u8},
    {"P29", protocol::v_p29, E::u8},
    {"P32", protocol::v_p32, E::u8, on_off},
    {"P33", protocol::v_p33, E::u8, on_off},
    {"P34", protocol::v_p34, E::u8},
    {"P35", protocol::v_p35, E::u8},
    {"P37", protocol::v_p37, E::u8, on_off},
    {"P48", protocol::v_program_types + 0, E::u8, program_types},
    {"P49", protocol::v_program_types + 1, E::u8, program_types},
    {"P50", protocol::v_program_types + 2, E::u8, program_types},
    {"P51", protocol::v_program_types + 3, E::u8, program_types},
    {"P52", protocol::v_program_types + 4, E::u8, program_types},
    {"P53", protocol::v_program_types + 5, E::u8, program_types},
    {"P54", protocol::v_program_types + 6, E::u8, program_types},
    {"P55", protocol::v_program_types + 7, E::u8, program_types},
    {"P56", protocol::v_program_types + 8, E::u8, program_types},
    {"P57", protocol::v_program_types + 9, E::u8, program_types},
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A whole number: an optional sign, then decimal digits, 0x and hexadecimal digits, or 0b and
// binary digits. Nothing may follow.
bool parse_integer(std::string_view s, std::int64_t& out) {
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'b' || s[1] == 'B')) {
        base = 2;
        s.remove_prefix(2);
    }
    if (s.empty() || s.size() > 24) return false;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc{} || end != s.data() + s.size()) return false;
    out = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
    return true;
}

// Thousandths written as a decimal number with up to three decimals: 123.456, -0.5, 12.
bool parse_milli(std::string_view s, std::int64_t& out) {
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::string_view whole = s, decimals;
    if (auto dot = s.find('.'); dot != std::string_view::npos) {
        whole = s.substr(0, dot);
        decimals = s.substr(dot + 1);
        if (decimals.empty() || decimals.size() > 3) return false;
    }
    if (whole.empty() || whole.size() > 12) return false;
    std::int64_t v = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    for (std::size_t i = 0; i < 3; ++i) {
        char c = i < decimals.size() ? decimals[i] : '0';
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = negative ? -v : v;
    return true;
}

// UTF-8 to the terminal's code page; false on a character the code page lacks.
bool to_code_page(std::string_view s, std::string& out) {
    out.clear();
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i++]);
        char32_t cp = b;
        int extra = 0;
        if (b >= 0x80) {
            if ((b & 0xE0) == 0xC0) {
                cp = b & 0x1F;
                extra = 1;
            } else if ((b & 0xF0) == 0xE0) {
                cp = b & 0x0F;
                extra = 2;
            } else if ((b & 0xF8) == 0xF0) {
                cp = b & 0x07;
                extra = 3;
            } else {
                return false;
            }
        }
        for (int k = 0; k < extra; ++k) {
            if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
        }
        int code = gfx::kamenicky_code(cp);
        if (code < 0) return false;
        out.push_back(static_cast<char>(code));
    }
    return true;
}

// The code page back to UTF-8, for reading a text field back. A code that holds no letter
// reads as the code point of the same number.
void append_code_page_utf8(std::string& out, std::uint8_t byte) {
    char32_t cp = gfx::kamenicky_code_point(byte);
    append_utf8(out, cp == U'\uFFFD' ? char32_t{byte} : cp);
}

std::string range_message(std::string_view text, std::int64_t lo, std::int64_t hi) {
    return std::string(text) + " is out of range " + std::to_string(lo) + " to " +
           std::to_string(hi);
}

std::string milli_text(std::int64_t v) {
    char buf[32];
    std::int64_t a = v < 0 ? -v : v;
    std::snprintf(buf, sizeof buf, "%s%lld.%03lld", v < 0 ? "-" : "",
                  static_cast<long long>(a / 1000), static_cast<long long>(a % 1000));
    return buf;
}

bool parse_value(const Field& field, std::string_view text, std::int64_t& v, std::string& error) {
    bool ok = field.encoding == E::milli ? parse_milli(text, v) : parse_integer(text, v);
    if (!ok)
        error = "'" + std::string(text) + "' is not " +
                (field.encoding == E::milli ? "a number with up to three decimals" : "a number");
    return ok;
}

std::int64_t read_number(const std::uint8_t* p, Encoding encoding) {
    switch (encoding) {
        case E::s8:
            return static_cast<std::int8_t>(p[0]);
        case E::u16:
            return (p[0] << 8) | p[1];
        case E::s24:
        case E::milli: {
            std::int32_t v = (p[0] << 16) | (p[1] << 8) | p[2];
            return v & 0x800000 ? v - 0x1000000 : v;
        }
        default:
            return p[0];
    }
}

// Stores v when it is within the encoding's range; text is how the value was written.
bool store_number(std::uint8_t* p, Encoding encoding, std::int64_t v, std::string_view text,
                  std::string& error) {
    std::int64_t lo = 0, hi = 255;
    switch (encoding) {
        case E::s8:
            lo = -128, hi = 127;
            break;
        case E::u16:
            hi = 65535;
            break;
        case E::s24:
        case E::milli:
            lo = -8388608, hi = 8388607;
            break;
        default:
            break;
    }
    if (v < lo || v > hi) {
        error = encoding == E::milli ? std::string(text) + " is out of range -8388.608 to 8388.607"
                                     : range_message(text, lo, hi);
        return false;
    }
    auto u = static_cast<std::uint32_t>(v);
    switch (encoding_width(encoding)) {
        case 1:
            p[0] = static_cast<std::uint8_t>(u);
            break;
        case 2:
            p[0] = static_cast<std::uint8_t>(u >> 8);
            p[1] = static_cast<std::uint8_t>(u);
            break;
        default:
            p[0] = static_cast<std::uint8_t>(u >> 16);
            p[1] = static_cast<std::uint8_t>(u >> 8);
            p[2] = static_cast<std::uint8_t>(u);
            break;
    }
    return true;
}

}  // namespace

std::span<const Field> fields() {
    return field_table;
}

const Field* find_field(std::string_view name) {
    for (const Field& f : field_table)
        if (name == f.name) return &f;
    return nullptr;
}

std::size_t encoding_width(Encoding encoding) {
    switch (encoding) {
        case E::u8:
        case E::s8:
        case E::flags:
            return 1;
        case E::u16:
            return 2;
        case E::s24:
        case E::milli:
            return 3;
        case E::text:
            return protocol::diag_line_size;
    }
    return 1;
}

bool set_field(Image& image, const Field& field, std::string_view text, std::string& error) {
    text = trim(text);
    std::uint8_t* p = image.data() + field.offset;
    if (field.encoding == E::text) {
        if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
            error = "a text goes in double quotes";
            return false;
        }
        std::string bytes;
        if (!to_code_page(text.substr(1, text.size() - 2), bytes)) {
            error = std::string(text) + " has a character the terminal cannot show";
            return false;
        }
        if (bytes.size() > protocol::diag_line_size) {
            error = std::string(text) + " is longer than 16 characters";
            return false;
        }
        std::memset(p, 0, protocol::diag_line_size);
        std::memcpy(p, bytes.data(), bytes.size());
        return true;
    }
    for (const Symbol& s : field.symbols)
        if (text == s.name) {
            *p = s.value;
            return true;
        }
    std::int64_t v = 0;
    if (!parse_value(field, text, v, error)) {
        if (!field.symbols.empty()) {
            error += " nor one of";
            for (const Symbol& s : field.symbols) error += std::string(" '") + s.name + "'";
        }
        return false;
    }
    return store_number(p, field.encoding, v, text, error);
}

bool add_to_field(Image& image, const Field& field, std::string_view delta, std::string& error) {
    delta = trim(delta);
    if (field.encoding == E::text) {
        error = std::string("cannot add to a text");
        return false;
    }
    std::int64_t v = 0;
    if (!parse_value(field, delta, v, error)) return false;
    std::uint8_t* p = image.data() + field.offset;
    std::int64_t sum = read_number(p, field.encoding) + v;
    std::string sum_text = field.encoding == E::milli ? milli_text(sum) : std::to_string(sum);
    return store_number(p, field.encoding, sum, sum_text, error);
}

std::string field_text(const Image& image, const Field& field) {
    const std::uint8_t* p = image.data() + field.offset;
    switch (field.encoding) {
        case E::u8:
            for (const Symbol& s : field.symbols)
                if (s.value == p[0]) return s.name;
            return std::to_string(p[0]);
        case E::s8:
            return std::to_string(static_cast<std::int8_t>(p[0]));
        case E::flags: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "0x%02X", p[0]);
            return buf;
        }
        case E::u16:
            return std::to_string((p[0] << 8) | p[1]);
        case E::s24:
        case E::milli: {
            std::int32_t s24 = (p[0] << 16) | (p[1] << 8) | p[2];
            if (s24 & 0x800000) s24 -= 0x1000000;
            return field.encoding == E::s24 ? std::to_string(s24) : milli_text(s24);
        }
        case E::text: {
            std::string out = "\"";
            for (std::size_t i = 0; i < protocol::diag_line_size && p[i] != 0; ++i)
                append_code_page_utf8(out, p[i]);
            return out + "\"";
        }
    }
    return {};
}

bool apply_fields(Image& image, std::string_view line, std::string& error) {
    while (true) {
        // One assignment runs to the next comma outside double quotes.
        std::size_t end = 0;
        bool quoted = false;
        while (end < line.size() && (quoted || line[end] != ',')) {
            if (line[end] == '"') quoted = !quoted;
            ++end;
        }
        std::string_view item = trim(line.substr(0, end));
        if (item.empty()) {
            error = "an empty assignment (a stray comma?)";
            return false;
        }
        std::size_t name_end = 0;
        while (name_end < item.size() && item[name_end] != ' ' && item[name_end] != '\t' &&
               item[name_end] != '=')
            ++name_end;
        std::string_view name = item.substr(0, name_end);
        std::string_view value = trim(item.substr(name_end));
        if (!value.empty() && value.front() == '=') value = trim(value.substr(1));
        const Field* field = find_field(name);
        if (!field) {
            error = "unknown field '" + std::string(name) + "'";
            return false;
        }
        if (value.empty()) {
            error = std::string(name) + " has no value";
            return false;
        }
        std::string why;
        if (!set_field(image, *field, value, why)) {
            error = std::string(name) + ": " + why;
            return false;
        }
        if (end >= line.size()) return true;
        line.remove_prefix(end + 1);
    }
}

std::vector<std::uint8_t> frame_bytes(std::uint8_t type, const std::uint8_t* data,
                                      std::size_t length) {
    std::vector<std::uint8_t> out;
    out.reserve(length + protocol::frame_overhead);
    out.push_back(protocol::frame_start);
    out.push_back(type);
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), data, data + length);
    std::uint8_t sum = 0;
    for (auto b : out) sum = static_cast<std::uint8_t>(sum + b);
    out.push_back(static_cast<std::uint8_t>(0x100 - sum));
    return out;
}

namespace {

// Where a frame type's own block sits in the image and how long it is.
struct BlockPlace {
    std::size_t offset, length;
};

bool own_block(char type, BlockPlace& place) {
    switch (type) {
        case protocol::frame_u:
            place = {protocol::u_block, protocol::u_block_length};
            return true;
        case protocol::frame_v:
            place = {protocol::v_block, protocol::v_block_length};
            return true;
        case protocol::frame_w:
            place = {protocol::w_block, protocol::w_block_length};
            return true;
        case protocol::frame_x:
            place = {protocol::x_block, protocol::x_block_length};
            return true;
        case protocol::frame_y:
            place = {protocol::y_block, protocol::y_block_length};
            return true;
        default:
            return false;
    }
}

constexpr bool has_common_block(char type) {
    return type != protocol::frame_y;
}

}  // namespace

std::size_t payload_length(char type) {
    BlockPlace place;
    if (!own_block(type, place)) return 0;
    return place.length + (has_common_block(type) ? protocol::common_block_length : 0);
}

std::vector<std::uint8_t> build_frame(const Image& image, char type) {
    BlockPlace place;
    if (!own_block(type, place)) return {};
    std::uint8_t data[256];
    std::memcpy(data, image.data() + place.offset, place.length);
    if (has_common_block(type))
        std::memcpy(data + place.length, image.data() + protocol::common_block,
                    protocol::common_block_length);
    return frame_bytes(static_cast<std::uint8_t>(type), data, payload_length(type));
}

bool take_frame(Image& image, std::span<const std::uint8_t> bytes) {
    if (bytes.size() < protocol::frame_overhead || bytes[0] != protocol::frame_start ||
        bytes.size() != bytes[2] + protocol::frame_overhead)
        return false;
    std::uint8_t sum = 0;
    for (auto b : bytes) sum = static_cast<std::uint8_t>(sum + b);
    char type = static_cast<char>(bytes[1]);
    BlockPlace place;
    if (sum != 0 || !own_block(type, place) || bytes[2] < payload_length(type)) return false;
    const std::uint8_t* data = bytes.data() + protocol::frame_header_bytes;
    std::memcpy(image.data() + place.offset, data, place.length);
    if (has_common_block(type))
        std::memcpy(image.data() + protocol::common_block, data + place.length,
                    protocol::common_block_length);
    return true;
}

namespace {

constexpr std::uint8_t lead_status = protocol::message_status;
constexpr std::uint8_t lead_pressed = protocol::message_pressed;
constexpr std::uint8_t lead_released = protocol::message_released;

// The key (1-4 for F1-F4) that each key code names: codes are not in F-key order on the wire.
constexpr std::uint8_t code_key[4] = {1, 4, 3, 2};
constexpr bool code_key_inverts_key_codes() {
    for (int k = 0; k < 4; ++k)
        if (code_key[protocol::key_codes[k]] != k + 1) return false;
    return true;
}
static_assert(code_key_inverts_key_codes());

bool is_lead(std::uint8_t b) {
    return b == lead_status || b == lead_pressed || b == lead_released;
}

}  // namespace

std::uint8_t status_byte(std::uint8_t selector, std::uint8_t keys_down) {
    std::uint8_t s = static_cast<std::uint8_t>((selector + 1) & protocol::status_selector_mask);
    for (int k = 0; k < 4; ++k)
        if (keys_down & (1 << k)) s |= protocol::status_key_bits[k];
    return s;
}

TerminalMessage decode_message(std::uint8_t first, std::uint8_t second) {
    TerminalMessage m;
    m.bytes[0] = first;
    m.bytes[1] = second;
    m.length = 2;
    if (first == lead_status) {
        std::uint8_t position = second & protocol::status_selector_mask;
        if (position >= 1 && position <= 5) {
            m.kind = TerminalMessage::Kind::status;
            m.selector = static_cast<std::uint8_t>(position - 1);
            for (int k = 0; k < 4; ++k)
                if (second & protocol::status_key_bits[k])
                    m.keys_down |= static_cast<std::uint8_t>(1 << k);
        }
    } else if ((first == lead_pressed || first == lead_released) && second < 4) {
        m.kind = first == lead_pressed ? TerminalMessage::Kind::pressed
                                       : TerminalMessage::Kind::released;
        m.key = code_key[second];
    }
    return m;
}

std::string describe(const TerminalMessage& m) {
    char buf[64];
    switch (m.kind) {
        case TerminalMessage::Kind::status: {
            std::string out = "status: selector " + std::to_string(m.selector);
            if (m.keys_down == 0) return out + ", no key down";
            for (int k = 0; k < 4; ++k)
                if (m.keys_down & (1 << k)) out += ", F" + std::to_string(k + 1) + " down";
            return out;
        }
        case TerminalMessage::Kind::pressed:
        case TerminalMessage::Kind::released:
            std::snprintf(buf, sizeof buf, "F%d %s", m.key,
                          m.kind == TerminalMessage::Kind::pressed ? "pressed" : "released");
            return buf;
        case TerminalMessage::Kind::stray:
            if (m.length == 1)
                std::snprintf(buf, sizeof buf, "stray byte 0x%02X", m.bytes[0]);
            else
                std::snprintf(buf, sizeof buf, "stray bytes 0x%02X 0x%02X", m.bytes[0], m.bytes[1]);
            return buf;
    }
    return {};
}

bool MessageReader::feed(std::uint8_t byte, TerminalMessage& out) {
    if (lead_ == 0) {
        if (is_lead(byte)) {
            lead_ = byte;
            return false;
        }
        out = TerminalMessage{};
        out.bytes[0] = byte;
        out.length = 1;
        return true;
    }
    if (is_lead(byte)) {
        // The second byte of the last message was lost: report its lead alone, start anew.
        out = TerminalMessage{};
        out.bytes[0] = lead_;
        out.length = 1;
        lead_ = byte;
        return true;
    }
    out = decode_message(lead_, byte);
    lead_ = 0;
    return true;
}

}  // namespace r47::host
