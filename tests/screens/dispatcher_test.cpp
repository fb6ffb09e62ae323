// The screen the dispatcher picks for each number, the captions it empties, and the overlay's
// two lines of bytes.
#include "screens/dispatcher.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "gfx/display_mode.h"
#include "host/scripted/fields.h"
#include "link/receiver.h"
#include "link/serial.h"
#include "link/state_image.h"
#include "platform/bios.h"
#include "platform/vga.h"
#include "protocol/protocol.h"
#include "screens/descriptors.h"
#include "screens/overlay.h"
#include "screens/screens.h"
#include "ui/header_panel.h"
#include "ui/message_line.h"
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
        link::state[protocol::screen_number] = number;
        draw_screen();
        for (const char* t : ui::soft_key_labels.text) EXPECT_EQ(t, nullptr) << int(number);
    }
}

// The second line is the last user of the scratch text: message code, cycle step, aux byte.
TEST_F(Dispatcher, OverlayLeavesItsSecondLineInTheScratchText) {
    link::state[protocol::screen_number] = 26;
    link::state[protocol::screen_item] = 3;
    link::state[protocol::cursor] = 5;
    link::state[protocol::message_code] = 0x71;
    link::state[protocol::cycle_step] = 0x16;
    link::state[protocol::aux_code] = 0x80;
    link::state[protocol::diag_overlay] = 1;
    draw_screen();
    EXPECT_STREQ(reinterpret_cast<const char*>(link::state.at(protocol::text_scratch)),
                 "71 16 80 ");
}

namespace {

// What a screen keeps and records besides its pixels, as text: the captions, the header record,
// the message line, the value lines, the list positions, the held position, the state image.
std::string bookkeeping() {
    std::string out;
    for (const char* t : ui::soft_key_labels.text) out += t ? std::string(t) + "|" : "-|";
    const auto* h = reinterpret_cast<const char*>(&ui::header_shown);
    out.append(h, sizeof ui::header_shown);
    out += ui::message_first_line;
    out.append(&value_lines[0][0], sizeof value_lines);
    for (std::uint8_t top : {list_top_p_program, list_top_a_program, list_top_group,
                             list_top_group_names, list_top_parameters, list_top_setup_menu})
        out += std::to_string(top) + ",";
    out += std::to_string(ui::held_position);
    out.append(reinterpret_cast<const char*>(link::state.bytes), link::StateImage::size);
    return out;
}

void apply(const char* fields) {
    host::Image image;
    std::memcpy(image.data(), link::state.bytes, image.size());
    std::string error;
    ASSERT_TRUE(host::apply_fields(image, fields, error)) << error;
    std::memcpy(link::state.bytes, image.data(), image.size());
}

class Bookkeeping : public Powered {
  protected:
    void SetUp() override {
        Powered::SetUp();
        platform::bios_set_video_mode(0x12);
    }
    void machine_reset_and_power_on() {
        host = std::make_unique<host::ScriptedHost>();
        platform::machine_reset(*host);
        app::power_on();
        platform::bios_set_video_mode(0x12);
    }
};

}  // namespace

// Run pass by pass without its pixels, a screen keeps and records exactly what it would drawn,
// and touches neither a register nor video memory. The steps move cursors through long lists
// (whose positions depend on the way there), hold and release the position, copy live counts.
TEST_F(Bookkeeping, TheScreenWithoutItsPixelsKeepsWhatItKeepsDrawnAndDrawsNothing) {
    struct Case {
        const char* name;
        std::vector<const char*> steps;
        bool overlay = false;
    };
    const Case cases[] = {
        {"P program cursor down and back",
         {"screen_number 26, screen_item 3, cursor 21", "cursor 8", "cursor 12"}},
        {"machine parameters",
         {"screen_number 3, screen_item 32, cursor 50", "cursor 10", "cursor 58"}},
        {"group edit with the chooser",
         {"screen_number 14, cursor 11, screen_flags 1", "cursor 2, group_slot_2 Pgm9"}},
        {"manual, position held and released",
         {"screen_number 0, position_value 1.5", "position_state 1, position_value 7.25",
          "position_state 0"}},
        {"P program running, spark-out counted", {"screen_number 27, cycle_step 3, live_count 9"}},
        {"setup password, overlay on",
         {"screen_number 3, screen_item 32, screen_flags 1, setup_value 4711"},
         true},
        {"unknown screen", {"screen_number 40"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> drawn;
        link::state[protocol::diag_overlay] = c.overlay ? 1 : 0;
        for (const char* step : c.steps) {
            apply(step);
            draw_screen();
            drawn.push_back(bookkeeping());
        }
        machine_reset_and_power_on();
        link::state[protocol::diag_overlay] = c.overlay ? 1 : 0;
        std::size_t i = 0;
        for (const char* step : c.steps) {
            SCOPED_TRACE(step);
            apply(step);
            platform::vga().reset_counters();
            const auto changes = platform::vga().change_count();
            update_screen();
            const auto& n = platform::vga().counters();
            EXPECT_EQ(n.port_writes + n.memory_reads + n.memory_writes, 0u);
            EXPECT_EQ(platform::vga().change_count(), changes);
            EXPECT_EQ(bookkeeping(), drawn[i++]);
        }
        machine_reset_and_power_on();
    }
}

// The picture is drawn again only when something it is drawn from changed since it was drawn.
TEST_F(Bookkeeping, ThePictureIsDrawnOnlyWhenWhatItIsDrawnFromChanged) {
    // The A cycle's axis bar with its left limit lit, blinking when asked.
    const char* bar = "screen_number 6, axis_span_end 50, limit_left_1 -12, limit_right_1 12";
    struct Case {
        const char* name;
        const char* first;             // the state first drawn
        std::function<void()> change;  // then this
        bool drawn;                    // and whether the picture is drawn again
    };
    const Case cases[] = {
        {"nothing", bar, [] {}, false},
        {"a value shown", bar, [] { apply("position_value 3.5"); }, true},
        {"the link lost", bar, [] { link::comm_lost = 1; }, true},
        {"the blink phase, nothing blinking", bar,
         [] { link::blink_phase = static_cast<std::uint8_t>(~link::blink_phase); }, false},
        {"the blink phase, a limit blinking", "limit_flags 0x30",
         [] { link::blink_phase = static_cast<std::uint8_t>(~link::blink_phase); }, true},
        {"the display mode set again (the page cleared)", bar,
         [] { gfx::set_display_mode(gfx::panel_palette); }, true},
        {"the bookkeeping run first", bar,
         [] {
             apply("cursor 2");
             update_screen();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine_reset_and_power_on();
        apply(bar);
        apply(c.first);
        EXPECT_TRUE(show_screen());
        EXPECT_FALSE(show_screen());
        const auto drawn = screens_drawn;
        c.change();
        EXPECT_EQ(show_screen(), c.drawn);
        EXPECT_EQ(screens_drawn, drawn + (c.drawn ? 1 : 0));
        EXPECT_FALSE(show_screen());
    }
}

}  // namespace r47::test
