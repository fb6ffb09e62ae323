#include "app/program.h"

#include "app/settings.h"
#include "gfx/panel.h"
#include "gfx/power_on.h"
#include "gfx/screenshot.h"
#include "link/frame_apply.h"
#include "link/power_on.h"
#include "link/receiver.h"
#include "link/serial.h"
#include "link/soft_keys.h"
#include "link/state_image.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "protocol/protocol.h"
#include "screens/dispatcher.h"
#include "screens/power_on.h"
#include "ui/power_on.h"

namespace r47::app {

std::uint8_t selector_position = 0;
const std::uint8_t block_lengths[protocol::block_length_count] = {
    protocol::u_block_length, protocol::v_block_length, protocol::common_block_length,
    protocol::w_block_length, protocol::x_block_length, protocol::y_block_length};
std::uint64_t passes_run = 0;

namespace {

bool loop_ended = false;
platform::Handler saved_idle_handler = nullptr;

// The selector is written to the settings file when it changes, so that a power cut keeps it:
// at the machine's idle call, once a tick has passed since the change (the new position has
// been sent and shown, and the write holds up neither), and no more than once a second (18
// ticks), so an operator turning the dial from end to end costs a write or two, not four.
constexpr std::uint32_t settings_write_ticks = 18;
bool settings_unsaved = false;
bool settings_ever_written = false;
std::uint32_t settings_changed_at = 0;
std::uint32_t settings_written_at = 0;

void selector_changed() {
    settings_unsaved = true;
    settings_changed_at = platform::bios_tick_count();
}

void save_settings_when_due() {
    if (!settings_unsaved) return;
    const std::uint32_t now = platform::bios_tick_count();
    if (now == settings_changed_at) return;
    if (settings_ever_written && now - settings_written_at < settings_write_ticks) return;
    // A failed write here is no error of the run: the file is as it was, and the write at the
    // exit reports what it finds.
    save_settings();
    settings_unsaved = false;
    settings_ever_written = true;
    settings_written_at = now;
}

constexpr int key_right = 77;
constexpr int key_left = 75;
constexpr int key_f5 = 63;
constexpr int key_esc = 27;

// Step 5 of a pass: at most one waiting PC key. Whether the code came behind the 0 prefix is not
// remembered, so "M", "K" and "?" act like the right arrow, the left arrow and F5.
bool handle_key() {
    if (!platform::key_waiting()) return false;
    int code = platform::read_key();
    if (code == 0) code = platform::read_key();
    switch (code) {
        case key_right:
            if (selector_position < 4) {
                ++selector_position;
                selector_changed();
            }
            break;
        case key_left:
            if (selector_position > 0) {
                --selector_position;
                selector_changed();
            }
            break;
        case key_f5:
            // The picture as this pass left it, though the loop draws it only before a wait.
            screens::show_screen();
            gfx::save_screenshot(link::state[protocol::screen_number]);
            break;
        case key_esc:
            loop_ended = true;
            break;
        default:
            break;
    }
    return true;
}

// The machine is about to sleep: what the screen shows now stays there, so now it is drawn,
// once for all the passes since the last picture.
void idle_handler() {
    screens::show_screen();
    save_settings_when_due();
    platform::chain(saved_idle_handler);
}

}  // namespace

bool run_pass(bool& busy, bool picture) {
    if (loop_ended) return false;
    ++passes_run;
    platform::interrupt_window();
    gfx::update_panel_indicators(link::soft_key_down[0], link::soft_key_down[1],
                                 link::soft_key_down[2], link::soft_key_down[3], selector_position);
    bool sent = link::transmit_key_state();
    link::apply_frame(block_lengths);
    if (picture)
        screens::show_screen();
    else
        screens::update_screen();
    bool key = handle_key();
    busy = sent || key;
    if (platform::quit_requested()) loop_ended = true;
    return !loop_ended;
}

void power_on() {
    selector_position = 0;
    passes_run = 0;
    loop_ended = false;
    saved_idle_handler = nullptr;
    settings_unsaved = false;
    settings_ever_written = false;
    settings_changed_at = 0;
    settings_written_at = 0;
    link::power_on();
    gfx::power_on();
    ui::power_on();
    screens::power_on();
}

int parse_port_argument(int argc, const char* const* argv) {
    if (argc != 2) return 1;
    // Read as "%d" reads it: leading blanks and a sign, then digits up to the first non-digit;
    // no digit at all is no number. A number too long for an int is no port either (sscanf
    // would make something of it), so the value stops growing once it is past any port.
    const char* p = argv[1];
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p < '0' || *p > '9') return 0;
    int port = 0;
    for (; *p >= '0' && *p <= '9'; ++p) port = port > 100 ? port : port * 10 + (*p - '0');
    if (negative) return 0;
    return port == 1 || port == 2 ? port : 0;
}

void reset_display_state() {
    link::state[protocol::diag_overlay] = 0;
    screens::reset_list_tops();
    link::comm_lost = 0;
    link::state[protocol::screen_number] = 255;
    link::state[protocol::message_code] = 0;
    link::state[protocol::caution_flags] = 0;
}

Started start(int argc, const char* const* argv, int& exit_code) {
    int port = parse_port_argument(argc, argv);
    if (port == 0) {
        platform::dos_write_line("\r\nBad parameter ...");
        exit_code = 1;
        return Started::finished;
    }
    load_settings();
    if (gfx::panel_start() != 0) {
        platform::dos_write_line("Malo pameti");
        exit_code = 10;
        return Started::finished;
    }
    // Without a display that takes the graphics mode there is nothing to run for: give the
    // banks back and end before the serial port or any vector is touched.
    if (platform::bios_get_video_mode() != 0x12) {
        gfx::panel_stop();
        exit_code = 3;
        return Started::finished;
    }
    link::serial_start(static_cast<std::uint16_t>(port));
    link::keyboard_hook_install();
    saved_idle_handler = platform::get_vector(platform::vector_idle);
    platform::set_vector(platform::vector_idle, idle_handler);
    reset_display_state();
    loop_ended = false;
    exit_code = 0;
    return Started::running;
}

int shutdown() {
    if (saved_idle_handler != nullptr)
        platform::set_vector(platform::vector_idle, saved_idle_handler);
    saved_idle_handler = nullptr;
    link::keyboard_hook_remove();
    link::serial_stop();
    gfx::panel_stop();
    return save_settings() & 0xFF;
}

int program_entry(int argc, const char* const* argv) {
    int exit_code = 0;
    if (start(argc, argv, exit_code) == Started::finished) return exit_code;
    bool busy = false;
    while (run_pass(busy, false)) {
        // The loop never spins: a pass that sent nothing and read no key waits for a wake-up.
        // Its picture is drawn by the idle call, when the machine is about to sleep.
        if (!busy) platform::halt();
    }
    return shutdown();
}

}  // namespace r47::app
