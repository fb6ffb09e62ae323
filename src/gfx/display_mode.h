// Graphics mode 12h with the panel's 16 colours, and the way back to the mode found at start.
#pragma once

#include <cstdint>

namespace r47::gfx {

// Red, green, blue (0-63) of colours 0-15. Each bright hue at an odd number has its dark shade,
// two thirds as bright, at the number below; raised boxes rely on that for their edges.
extern const std::uint8_t panel_palette[48];
// The DAC entries mode 12h's attribute controller shows colours 0-15 through.
extern const std::uint8_t dac_slots[16];

// What was in force before set_display_mode, put back by restore_display_mode.
extern std::uint8_t saved_video_mode;
extern std::uint8_t saved_dac[48];
// True between a set_display_mode that took mode 12h and the restore.
extern bool panel_mode_active;

// Mode sets and restores so far: each clears the visible page, so a picture drawn before the
// last of them is no longer on it.
extern std::uint32_t display_mode_changes;

// 0 when mode 12h is on with the palette loaded; 1 when the adapter refused the mode (the old
// mode is back, nothing saved or loaded).
int set_display_mode(const std::uint8_t* palette);
void restore_display_mode();
// The whole visible page in colour 0; the canvas above it is left alone.
void clear_screen();

void display_mode_power_on();

}  // namespace r47::gfx
