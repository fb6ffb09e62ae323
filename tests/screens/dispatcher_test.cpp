// The screen the dispatcher picks for each number, the captions it empties, and the overlay's
// two lines of bytes.
#include "screens/dispatcher.h"

#include <string>

#include "fixture.h"
#include "link/state_image.h"
#include "screens/overlay.h"
#include "screens/screens.h"
#include "ui/soft_keys.h"

namespace r47::test {

using namespace r47::screens;

TEST(ScreenTable, EveryNumberHasItsScreen) {
    struct Known {
        std::uint8_t number;
        ScreenOperation operation;
    } known[] = {
        {0, screen_manual},          {1, screen_dressing_run},   {3, screen_setup},
        {5, screen_setup_number},    {6, screen_a_cycle_run},    {8, screen_value_entry},
        {11, screen_adjust_dresser}, {12, screen_question},      {14, screen_group_edit},
        {16, screen_group_run},      {21, screen_p_cycle_run},   {22, screen_diagnostic_mode},
        {26, screen_p_program_edit}, {27, screen_p_program_run}, {28, screen_p_cycle_edit},
        {29, screen_go_prompt},      {31, screen_a_cycle_edit},  {32, screen_a_program_run},
        {33, screen_a_program_edit}, {38, screen_dressing_edit}, {255, screen_waiting},
    };
    bool listed[256] = {};
    for (const Known& k : known) {
        EXPECT_EQ(screen_for(k.number), k.operation) << int(k.number);
        listed[k.number] = true;
    }
    for (int n = 0; n < 256; ++n) {
        if (listed[n]) continue;
        EXPECT_EQ(screen_for(static_cast<std::uint8_t>(n)), screen_unknown_mode) << n;
    }
}

TEST(Overlay, FormatsThreeBytesInHexadecimal) {
    struct Case {
        std::uint8_t a, b, c;
        const char* text;
    } cases[] = {
        {0x1A, 0x03, 0x05, "1A 03 05 "},
        {0x00, 0x00, 0x00, "00 00 00 "},
        {0xFF, 0xAB, 0x0F, "FF AB 0F "},
    };
    for (const Case& c : cases) {
        char text[16];
        format_hex_bytes(text, c.a, c.b, c.c);
        EXPECT_STREQ(text, c.text);
    }
}

using Dispatcher = Powered;

// Captions never carry over from one pass to the next, whatever the screen leaves out.
TEST_F(Dispatcher, EmptiesTheCaptionsBeforeEveryScreen) {
    for (std::uint8_t number : {2, 22, 39, 254}) {
        for (const char*& t : ui::soft_key_labels.text) t = "old";
        link::state[link::screen_number] = number;
        draw_screen();
        for (const char* t : ui::soft_key_labels.text) EXPECT_EQ(t, nullptr) << int(number);
    }
}

// The second line is the last user of the scratch text: message code, cycle step, aux byte.
TEST_F(Dispatcher, OverlayLeavesItsSecondLineInTheScratchText) {
    link::state[link::screen_number] = 26;
    link::state[link::screen_item] = 3;
    link::state[link::cursor] = 5;
    link::state[link::message_code] = 0x71;
    link::state[link::cycle_step] = 0x16;
    link::state[link::aux_code] = 0x80;
    link::state[link::diag_overlay] = 1;
    draw_screen();
    EXPECT_STREQ(reinterpret_cast<const char*>(link::state.at(link::text_scratch)), "71 16 80 ");
}

}  // namespace r47::test
