#include "platform/keyboard.h"

#include "platform/bios.h"
#include "platform/machine_state.h"

namespace r47::platform {

namespace {

// Shift flags at 0040:0017.
constexpr std::uint8_t flag_right_shift = 0x01;
constexpr std::uint8_t flag_left_shift = 0x02;
constexpr std::uint8_t flag_ctrl = 0x04;
constexpr std::uint8_t flag_alt = 0x08;
constexpr std::uint8_t flag_scroll = 0x10;
constexpr std::uint8_t flag_num = 0x20;
constexpr std::uint8_t flag_caps = 0x40;
constexpr std::uint8_t flag_insert = 0x80;

constexpr std::uint16_t shift_flags = 0x17;
constexpr std::uint16_t head_ptr = 0x1A;
constexpr std::uint16_t tail_ptr = 0x1C;
constexpr std::uint16_t ring_start = 0x1E;
constexpr std::uint16_t ring_end = 0x3E;

// US layout, scan code set 1: the ASCII of 0x00-0x39 unshifted and shifted (0 = none).
constexpr char plain[0x3A] = {0,   27,  '1', '2', '3',  '4', '5', '6',  '7', '8', '9', '0',
                              '-', '=', 8,   9,   'q',  'w', 'e', 'r',  't', 'y', 'u', 'i',
                              'o', 'p', '[', ']', 13,   0,   'a', 's',  'd', 'f', 'g', 'h',
                              'j', 'k', 'l', ';', '\'', '`', 0,   '\\', 'z', 'x', 'c', 'v',
                              'b', 'n', 'm', ',', '.',  '/', 0,   '*',  0,   ' '};
constexpr char shifted[0x3A] = {0,   27,  '!', '@', '#', '$', '%', '^', '&', '*', '(', ')',
                                '_', '+', 8,   0,   'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I',
                                'O', 'P', '{', '}', 13,  0,   'A', 'S', 'D', 'F', 'G', 'H',
                                'J', 'K', 'L', ':', '"', '~', 0,   '|', 'Z', 'X', 'C', 'V',
                                'B', 'N', 'M', '<', '>', '?', 0,   '*', 0,   ' '};
// Keypad 0x47-0x53 with Num Lock: 7 8 9 - 4 5 6 + 1 2 3 0 .
constexpr char keypad[13] = {'7', '8', '9', '-', '4', '5', '6', '+', '1', '2', '3', '0', '.'};

std::uint8_t& flags() {
    return machine().bda[shift_flags];
}

void file_key(std::uint16_t word) {
    std::uint16_t tail = bios_data_word(tail_ptr);
    std::uint16_t next = static_cast<std::uint16_t>(tail + 2);
    if (next >= ring_end) next = ring_start;
    // Full ring: the BIOS beeps and drops the key, so at most 15 keys wait.
    if (next == bios_data_word(head_ptr)) return;
    set_bios_data_word(tail, word);
    set_bios_data_word(tail_ptr, next);
}

// The key word for a make code, or 0 when the key files nothing.
std::uint16_t translate(std::uint8_t scan, bool grey) {
    std::uint8_t f = flags();
    bool shift = f & (flag_left_shift | flag_right_shift);
    bool ctrl = f & flag_ctrl;
    bool alt = f & flag_alt;
    auto word = [scan](unsigned ascii) {
        return static_cast<std::uint16_t>((scan << 8) | (ascii & 0xFF));
    };

    if (scan >= 0x3B && scan <= 0x44) {  // F1-F10
        unsigned i = scan - 0x3Bu;
        unsigned code = alt ? 0x68 + i : ctrl ? 0x5E + i : shift ? 0x54 + i : scan;
        return static_cast<std::uint16_t>(code << 8);
    }
    if (scan == 0x57 || scan == 0x58) {  // F11, F12
        unsigned i = scan - 0x57u;
        unsigned code = alt ? 0x8B + i : ctrl ? 0x89 + i : shift ? 0x87 + i : 0x85 + i;
        return static_cast<std::uint16_t>(code << 8);
    }
    if (scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4E) {
        if (grey) return word(0xE0);
        bool digits = (f & flag_num) != shift;
        if (digits && !alt && !ctrl) return word(static_cast<unsigned char>(keypad[scan - 0x47]));
        return word(0);
    }
    if (scan == 0x4A || scan == 0x4E) return word(scan == 0x4A ? '-' : '+');
    if (scan >= sizeof plain) return 0;
    char base = plain[scan];
    if (base == 0) return 0;
    if (grey) return static_cast<std::uint16_t>(0xE000 | static_cast<unsigned char>(base));
    bool letter = base >= 'a' && base <= 'z';
    if (alt) return word(0);
    if (ctrl) {
        if (letter) return word(static_cast<unsigned>(base - 'a' + 1));
        if (scan == 0x0E) return word(0x7F);
        if (scan == 0x1C) return word(0x0A);
        if (scan == 0x01) return word(27);
        return 0;
    }
    if (scan == 0x0F && shift) return word(0);  // Shift-Tab
    bool upper = shift;
    if (letter && (f & flag_caps)) upper = !upper;
    return word(static_cast<unsigned char>(upper ? shifted[scan] : base));
}

}  // namespace

void Keyboard::bios_int9() {
    Machine& m = machine();
    Keyboard& k = m.keyboard;
    std::uint8_t code = k.port60();
    if (code == 0xE0) {
        k.extended_ = true;
        m.pic.write(0x20, 0x20);
        return;
    }
    bool grey = k.extended_;
    k.extended_ = false;
    bool release = code & 0x80;
    std::uint8_t scan = code & 0x7F;
    std::uint8_t& f = flags();
    auto set = [&f, release](std::uint8_t bit) {
        f = release ? static_cast<std::uint8_t>(f & ~bit) : static_cast<std::uint8_t>(f | bit);
    };
    switch (scan) {
        case 0x2A:
            // E0 2A / E0 AA are the fake shifts around grey keys: they change nothing.
            if (!grey) set(flag_left_shift);
            break;
        case 0x36:
            if (!grey) set(flag_right_shift);
            break;
        case 0x1D:
            set(flag_ctrl);
            break;
        case 0x38:
            set(flag_alt);
            break;
        case 0x3A:
            if (!release) f ^= flag_caps;
            break;
        case 0x45:
            if (!release) f ^= flag_num;
            break;
        case 0x46:
            if (!release) f ^= flag_scroll;
            break;
        default:
            if (release) break;
            if (scan == 0x52 && !grey) f ^= flag_insert;
            // Ctrl-Alt-Del, Ctrl-Break, Pause and PrtSc are special; nothing is filed for them.
            if (grey && scan == 0x37) break;
            if (std::uint16_t w = translate(scan, grey)) file_key(w);
            break;
    }
    m.pic.write(0x20, 0x20);
}

namespace {

// INT 16h AH=00h: the next word from the ring, filtered as the classic service filters: E0h in
// the ASCII byte becomes 00h, and keys that only a 101-key keyboard has are discarded.
bool take_key(std::uint16_t& word) {
    for (;;) {
        std::uint16_t head = bios_data_word(head_ptr);
        if (head == bios_data_word(tail_ptr)) return false;
        word = bios_data_word(head);
        std::uint16_t next = static_cast<std::uint16_t>(head + 2);
        if (next >= ring_end) next = ring_start;
        set_bios_data_word(head_ptr, next);
        std::uint8_t scan = static_cast<std::uint8_t>(word >> 8);
        if (scan >= 0x85 && scan <= 0x8C) continue;
        if ((word & 0xFF) == 0xE0) word &= 0xFF00;
        return true;
    }
}

bool ring_has_key() {
    std::uint16_t head = bios_data_word(head_ptr);
    std::uint16_t tail = bios_data_word(tail_ptr);
    while (head != tail) {
        std::uint8_t scan = machine().bda[(head + 1) & 0xFF];
        if (!(scan >= 0x85 && scan <= 0x8C)) return true;
        head = static_cast<std::uint16_t>(head + 2);
        if (head >= ring_end) head = ring_start;
    }
    return false;
}

}  // namespace

bool key_waiting() {
    return machine().pending_scan >= 0 || ring_has_key();
}

int read_key() {
    Machine& m = machine();
    if (m.pending_scan >= 0) {
        int s = m.pending_scan;
        m.pending_scan = -1;
        return s;
    }
    std::uint16_t word;
    if (!take_key(word)) return -1;
    std::uint8_t ascii = static_cast<std::uint8_t>(word & 0xFF);
    if (ascii == 0) {
        m.pending_scan = word >> 8;
        return 0;
    }
    return ascii;
}

std::uint8_t bios_get_video_mode() {
    const Machine& m = machine();
    return static_cast<std::uint8_t>(m.vga->mode() | (m.bda[0x87] & 0x80));
}

void bios_set_video_mode(std::uint8_t mode) {
    Machine& m = machine();
    std::uint8_t number = mode & 0x7F;
    if (!m.host->display_mode(number)) return;
    m.vga->reset_for_mode(number, mode & 0x80);
    m.bda[0x49] = number;
    m.bda[0x87] = static_cast<std::uint8_t>((m.bda[0x87] & 0x7F) | (mode & 0x80));
}

std::uint32_t bios_tick_count() {
    return bios_data_word(0x6C) | (static_cast<std::uint32_t>(bios_data_word(0x6E)) << 16);
}

}  // namespace r47::platform
