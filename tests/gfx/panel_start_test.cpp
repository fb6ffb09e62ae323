// What the panel start-up leaves behind when it cannot go on: not enough memory for the cell
// banks, or no display that takes the graphics mode.
#include <array>
#include <filesystem>

#include "app/program.h"
#include "app/settings.h"
#include "gfx/cells.h"
#include "gfx/panel.h"
#include "gfx_fixture.h"
#include "platform/dos.h"

namespace r47::test {

namespace {

std::array<platform::Handler, 256> vectors() {
    std::array<platform::Handler, 256> v;
    for (int i = 0; i < 256; ++i) v[i] = platform::get_vector(static_cast<std::uint8_t>(i));
    return v;
}

class StartUp : public Powered {
  protected:
    // Starts the program as `r47clcd` with no argument and checks that it ended before the
    // main loop with the given code, leaving no trace.
    void expect_ends_untouched(int code, bool says_malo_pameti) {
        const auto vectors_before = vectors();
        const auto dac_before = platform::vga().dac().entries;
        const char* argv[] = {"r47clcd", nullptr};
        int exit_code = -1;
        EXPECT_EQ(app::start(1, argv, exit_code), app::Started::finished);
        EXPECT_EQ(exit_code, code);
        if (says_malo_pameti) {
            ASSERT_EQ(h().console.size(), 1u);
            EXPECT_EQ(h().console[0], "Malo pameti");  // the line break is the service's
        }
        EXPECT_EQ(platform::vga().mode(), 0x03);
        EXPECT_EQ(platform::vga().dac().entries, dac_before);
        EXPECT_EQ(platform::vga().dac().pixel_mask, 0xFF);
        EXPECT_EQ(vectors(), vectors_before);
        EXPECT_TRUE(h().configurations[0].empty());
        EXPECT_TRUE(h().configurations[1].empty());
        EXPECT_EQ(platform::dos_heap_in_use(), 0u);
        for (void* block : gfx::cell_bank_block) EXPECT_EQ(block, nullptr);
        EXPECT_FALSE(std::filesystem::exists(app::settings_file_name));
    }
    InTempDir dir;
};

}  // namespace

TEST_F(StartUp, NotEnoughMemoryForAnyBankEndsWithMaloPameti) {
    // Room for none, one, two or three of the four banks; each run starts on a fresh machine.
    for (std::size_t banks = 0; banks < 4; ++banks) {
        SCOPED_TRACE(::testing::Message() << banks << " banks' worth of memory");
        platform::machine_reset(h());
        app::power_on();
        h().console.clear();
        h().modes_set.clear();
        platform::dos_set_heap_budget(banks * gfx::bank_request_bytes + gfx::bank_request_bytes -
                                      1);
        expect_ends_untouched(10, true);
        EXPECT_TRUE(h().modes_set.empty());  // the display was never switched
    }
}

TEST_F(StartUp, ExactlyFourBanksOfMemoryIsEnough) {
    platform::dos_set_heap_budget(4 * gfx::bank_request_bytes);
    EXPECT_EQ(gfx::panel_start(), 0);
    EXPECT_EQ(platform::vga().mode(), 0x12);
    gfx::panel_stop();
    EXPECT_EQ(platform::dos_heap_in_use(), 0u);
    EXPECT_EQ(platform::vga().mode(), 0x03);
}

TEST_F(StartUp, NoDisplayEndsWithCodeThreeAfterGivingTheBanksBack) {
    h().display_available = false;
    expect_ends_untouched(3, false);
    EXPECT_TRUE(h().console.empty());
}

}  // namespace r47::test

namespace r47::test {

// The panel through a whole run: up at start, indicators on the first pass, F5 before any
// frame names a screen, and the mode found at start back after Esc.
TEST_F(StartUp, RunShowsThePanelSavesScreenshotAndPutsTheModeBack) {
    const char* argv[] = {"r47clcd", nullptr};
    int exit_code = -1;
    ASSERT_EQ(app::start(1, argv, exit_code), app::Started::running);
    EXPECT_EQ(platform::vga().mode(), 0x12);
    bool busy = false;
    ASSERT_TRUE(app::run_pass(busy));
    for (int i = 0; i < 5; ++i) EXPECT_NE(gfx::last_indicator_state[i], 0xFFFF);
    EXPECT_EQ(screen_colour(372, 130), 14);  // F1's cap is on the panel
    EXPECT_EQ(screen_colour(369, 130), 15);  // lit from the upper left: up

    h().scan_codes({0x3F, 0xBF});  // F5 down and up
    for (int i = 0; i < 3 && app::run_pass(busy); ++i) {
    }
    EXPECT_EQ(std::filesystem::file_size("SCR_FF.BMP"), 40790u);

    h().scan_codes({0x01, 0x81});  // Esc
    for (int i = 0; i < 5 && app::run_pass(busy); ++i) {
    }
    EXPECT_EQ(app::shutdown(), 0);
    EXPECT_EQ(platform::vga().mode(), 0x03);
    EXPECT_EQ(platform::dos_heap_in_use(), 0u);
}

}  // namespace r47::test
