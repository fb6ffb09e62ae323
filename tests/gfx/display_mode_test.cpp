#include "gfx/display_mode.h"

#include <array>

#include "gfx/primitives.h"
#include "gfx_fixture.h"
#include "platform/bios.h"

namespace r47::test {

namespace {

using Entries = std::array<std::array<std::uint8_t, 3>, 256>;

bool is_slot(int entry) {
    for (std::uint8_t s : gfx::dac_slots)
        if (s == entry) return true;
    return false;
}

// The DAC a mode set gives (the adapter's defaults), without disturbing the machine.
Entries default_dac() {
    platform::Vga fresh;
    fresh.reset_for_mode(0x12, false);
    return fresh.dac().entries;
}

}  // namespace

using DisplayMode = Powered;

struct StartMode {
    std::uint8_t mode;
};

void PrintTo(const StartMode& m, std::ostream* os) {
    *os << (m.mode == 0x03 ? "from text mode 03h" : "from mode 12h");
}

class DisplayModeFrom : public Powered, public ::testing::WithParamInterface<StartMode> {};

// Whatever mode was found, the panel colours go into exactly the 16 slots, both waits are dark,
// and the exit brings back the mode and the slots as the mode set left them.
TEST_P(DisplayModeFrom, SetsPaletteInSlotsAndRestoresWhatItFound) {
    if (GetParam().mode != 0x03) platform::bios_set_video_mode(GetParam().mode);
    const Entries defaults = default_dac();

    ASSERT_EQ(gfx::set_display_mode(gfx::panel_palette), 0);
    EXPECT_EQ(gfx::saved_video_mode, GetParam().mode);
    EXPECT_EQ(platform::vga().mode(), 0x12);
    const auto& dac = platform::vga().dac();
    for (int e = 0; e < 256; ++e) {
        if (is_slot(e)) continue;
        EXPECT_EQ(dac.entries[e], defaults[e]) << "entry " << e;
    }
    for (int c = 0; c < 16; ++c) {
        const auto& e = dac.entries[gfx::dac_slots[c]];
        EXPECT_EQ(e[0], gfx::panel_palette[3 * c]) << "colour " << c;
        EXPECT_EQ(e[1], gfx::panel_palette[3 * c + 1]) << "colour " << c;
        EXPECT_EQ(e[2], gfx::panel_palette[3 * c + 2]) << "colour " << c;
    }
    EXPECT_EQ(dac.pixel_mask, 0xFF);

    gfx::restore_display_mode();
    EXPECT_EQ(platform::vga().mode(), GetParam().mode);
    EXPECT_EQ(platform::vga().dac().entries, defaults);  // the saved colours, not the panel's
    EXPECT_EQ(platform::vga().dac().pixel_mask, 0xFF);

    ASSERT_EQ(h().delays.size(), 2u);
    for (const auto& d : h().delays) {
        EXPECT_EQ(d.ms, 400u);
        EXPECT_EQ(d.pixel_mask, 0x00);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, DisplayModeFrom,
                         ::testing::Values(StartMode{0x03}, StartMode{0x12}), [](const auto& info) {
                             return info.param.mode == 0x03 ? "from_text_mode_03h"
                                                            : "from_mode_12h";
                         });

TEST_F(DisplayMode, ColourSixShowsItsPaletteValueAndReadsBackAsSix) {
    ASSERT_EQ(gfx::set_display_mode(gfx::panel_palette), 0);
    std::array<std::uint32_t, 16> rgb;
    platform::vga().colour_map(rgb);
    EXPECT_EQ(rgb[6], 0x00A2A2u);   // 0, 40, 40 widened to 8 bits
    EXPECT_EQ(rgb[14], 0xC3C3C3u);  // 48, 48, 48
    // Colours 0-15 side by side on screen row 7; each reads back as its number.
    for (int c = 0; c < 16; ++c)
        gfx::write_cell_planes(static_cast<std::uint16_t>(80 * 7 + c),
                               solid_cell(static_cast<std::uint8_t>(c)));
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(gfx::get_screen_pixel(static_cast<std::int16_t>(8 * c + 3), 7), c);
}

TEST_F(DisplayMode, RefusedModeLeavesTheOldModeAndNothingToRestore) {
    h().display_available = false;
    const Entries before = platform::vga().dac().entries;
    EXPECT_EQ(gfx::set_display_mode(gfx::panel_palette), 1);
    EXPECT_EQ(platform::vga().mode(), 0x03);
    EXPECT_EQ(platform::vga().dac().entries, before);
    EXPECT_EQ(platform::vga().dac().pixel_mask, 0xFF);
    ASSERT_EQ(h().delays.size(), 1u);
    EXPECT_EQ(h().delays[0].pixel_mask, 0x00);
    EXPECT_FALSE(gfx::panel_mode_active);

    // Nothing was saved, so the exit changes nothing.
    std::size_t modes = h().modes_set.size();
    gfx::restore_display_mode();
    EXPECT_EQ(h().modes_set.size(), modes);
    EXPECT_EQ(platform::vga().dac().entries, before);
}

TEST_F(DisplayMode, ClearScreenBlacksTheVisiblePageOnly) {
    ASSERT_EQ(gfx::set_display_mode(gfx::panel_palette), 0);
    for (std::uint16_t a : {0, 19200, 38399, 38400, 40000, 65534})
        gfx::write_cell_planes(a, 0x5A5A5A5Au);
    scramble_registers();
    gfx::clear_screen();
    for (std::uint16_t a : {0, 19200, 38399}) EXPECT_EQ(platform::vga().planes_at(a), 0u) << a;
    for (std::uint16_t a : {38400, 40000, 65534})
        EXPECT_EQ(platform::vga().planes_at(a), 0x5A5A5A5Au) << a;
}

}  // namespace r47::test
