#include "link/soft_keys.h"

// The selector position is the program's own: the main loop moves it with the arrow keys, shows
// it on the panel and keeps it in the settings file. The transmitter only reads it, for the
// status byte.
#include "app/program.h"
#include "link/serial.h"
#include "link/state_image.h"
#include "protocol/protocol.h"

namespace r47::link {

volatile std::uint16_t soft_key_down[4] = {0, 0, 0, 0};
std::uint16_t last_sent_key[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
std::uint8_t last_sent_selector = 0xFF;
platform::Handler saved_keyboard_handler = nullptr;

namespace {

constexpr std::uint16_t keyboard_data_port = 0x60;
constexpr std::uint16_t key_buffer_tail = 0x1C;  // BIOS data area
constexpr std::uint8_t scan_f1 = 0x3B;           // F1-F4 make codes are 3B-3E
constexpr std::uint8_t break_bit = 0x80;

constexpr int f3 = 2;
constexpr int f4 = 3;

void send_pair(std::uint8_t first, std::uint8_t second) {
    serial_send_byte(first);
    serial_send_byte(second);
}

std::uint8_t status_byte() {
    std::uint8_t b = static_cast<std::uint8_t>(app::selector_position + 1);
    for (int k = 0; k < 4; ++k)
        if (soft_key_down[k]) b = static_cast<std::uint8_t>(b | protocol::status_key_bits[k]);
    return b;
}

}  // namespace

void keyboard_hook_install() {
    saved_keyboard_handler = platform::get_vector(platform::vector_keyboard);
    platform::set_vector(platform::vector_keyboard, keyboard_interrupt);
}

void keyboard_hook_remove() {
    if (saved_keyboard_handler)
        platform::set_vector(platform::vector_keyboard, saved_keyboard_handler);
    saved_keyboard_handler = nullptr;
}

void keyboard_interrupt() {
    std::uint8_t code = platform::in(keyboard_data_port);
    std::uint8_t key = static_cast<std::uint8_t>((code & ~break_bit) - scan_f1);
    if (key < 4) {
        soft_key_down[key] = (code & break_bit) ? 0 : 1;
        // The BIOS still does its own work (shift states, end of interrupt), but whatever it
        // files for the key, with or without Shift, Ctrl or Alt, is taken back out.
        std::uint16_t tail = platform::bios_data_word(key_buffer_tail);
        platform::chain(saved_keyboard_handler);
        platform::set_bios_data_word(key_buffer_tail, tail);
    } else {
        platform::chain(saved_keyboard_handler);
    }
    // Every key may be one a pass acts on: a soft key's picture, or a key waiting in the buffer.
    platform::post_wakeup();
}

bool transmit_key_state() {
    // The status pair goes first: when the selector moved, and at least every 55 ticks.
    if (app::selector_position != last_sent_selector || status_resend_ticks == 0) {
        status_resend_ticks = status_resend_period;
        last_sent_selector = app::selector_position;
        serial_send_byte(protocol::message_status);
        serial_send_byte(status_byte());
        return true;
    }
    for (int k = 0; k < 4; ++k) {
        std::uint16_t down = soft_key_down[k];
        if (down == last_sent_key[k]) continue;
        last_sent_key[k] = down;
        if (k == f4 && soft_key_down[f3]) {
            // F3 held + F4 is the terminal's own: it switches the diagnostic overlay, and the
            // controller hears nothing of F4.
            if (down) state[protocol::diag_overlay] = state[protocol::diag_overlay] == 0 ? 1 : 0;
            return false;
        }
        send_pair(down ? protocol::message_pressed : protocol::message_released,
                  protocol::key_codes[k]);
        return true;
    }
    return false;
}

void soft_keys_power_on() {
    for (auto& k : soft_key_down) k = 0;
    for (auto& k : last_sent_key) k = 0xFFFF;
    last_sent_selector = 0xFF;
    saved_keyboard_handler = nullptr;
}

}  // namespace r47::link
