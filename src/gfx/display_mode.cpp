#include "gfx/display_mode.h"

#include "gfx/vga_registers.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace r47::gfx {

const std::uint8_t panel_palette[48] = {
    0,  0,  0,   // 0 black
    32, 32, 32,  // 1 dark grey
    0,  0,  40,  // 2 dark blue
    0,  29, 63,  // 3 light blue
    0,  40, 0,   // 4 dark green
    0,  63, 0,   // 5 green
    0,  40, 40,  // 6 dark cyan
    0,  63, 63,  // 7 cyan
    40, 0,  0,   // 8 dark red
    63, 0,  0,   // 9 red
    40, 0,  40,  // 10 dark magenta
    63, 0,  63,  // 11 magenta
    40, 40, 0,   // 12 dark yellow
    63, 63, 0,   // 13 yellow
    48, 48, 48,  // 14 light grey
    63, 63, 63,  // 15 white
};

const std::uint8_t dac_slots[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

std::uint8_t saved_video_mode = 0;
std::uint8_t saved_dac[48] = {};
bool panel_mode_active = false;
std::uint32_t display_mode_changes = 0;

namespace {

constexpr std::uint16_t pixel_mask_port = 0x3C6;
constexpr std::uint16_t dac_read_index = 0x3C7;
constexpr std::uint16_t dac_write_index = 0x3C8;
constexpr std::uint16_t dac_data = 0x3C9;
constexpr std::uint8_t panel_mode = 0x12;
// Long enough for a monitor to settle on the new timing while it shows nothing.
constexpr unsigned settle_ms = 400;

// The 16 slots as runs of consecutive DAC entries: 0-5, 20, 7, 56-63.
struct SlotRun {
    std::uint8_t first_slot;
    std::uint8_t bytes;
};
constexpr SlotRun slot_runs[4] = {{0, 18}, {20, 3}, {7, 3}, {56, 24}};

void load_slots(const std::uint8_t* rgb) {
    for (const SlotRun& run : slot_runs) {
        platform::out(dac_write_index, run.first_slot);
        for (int i = 0; i < run.bytes; ++i) platform::out(dac_data, *rgb++);
    }
}

void blank() {
    platform::out(pixel_mask_port, 0x00);
}
void unblank() {
    platform::out(pixel_mask_port, 0xFF);
}

}  // namespace

int set_display_mode(const std::uint8_t* palette) {
    ++display_mode_changes;
    blank();
    saved_video_mode = platform::bios_get_video_mode();
    platform::bios_set_video_mode(panel_mode);
    blank();  // the mode set opens the pixel mask again
    if (platform::bios_get_video_mode() != panel_mode) {
        platform::bios_set_video_mode(saved_video_mode);
        blank();
        platform::dos_delay(settle_ms);
        unblank();
        return 1;
    }
    std::uint8_t* save = saved_dac;
    for (const SlotRun& run : slot_runs) {
        platform::out(dac_read_index, run.first_slot);
        for (int i = 0; i < run.bytes; ++i) *save++ = platform::in(dac_data);
    }
    load_slots(palette);
    platform::dos_delay(settle_ms);
    unblank();
    panel_mode_active = true;
    return 0;
}

void restore_display_mode() {
    // Without a mode 12h of our own there is nothing saved to go back to.
    if (!panel_mode_active) return;
    ++display_mode_changes;
    clear_screen();
    blank();
    platform::bios_set_video_mode(saved_video_mode);
    blank();
    load_slots(saved_dac);
    platform::dos_delay(settle_ms);
    unblank();
    panel_mode_active = false;
}

void clear_screen() {
    solid_write_setup(0);
    set_graphics(bit_mask_index, 0xFF);
    for (std::uint16_t a = 0; a < 38400; ++a) platform::video_write(a, 0);
}

void display_mode_power_on() {
    saved_video_mode = 0;
    for (auto& b : saved_dac) b = 0;
    panel_mode_active = false;
    display_mode_changes = 0;
}

}  // namespace r47::gfx
