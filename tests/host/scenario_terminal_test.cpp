// Scenarios played against the terminal itself, on the scripted host in virtual time: what the
// encoder sends is what the terminal's state image holds, the terminal's answers meet the
// expect steps, and a silent line turns into the link-lost flag and back.
#include <gtest/gtest.h>

#include <deque>

#include "fixture.h"
#include "host/scripted/scenario.h"
#include "host/terminal_link.h"
#include "link/receiver.h"
#include "link/state_image.h"
#include "platform/machine.h"
#include "protocol/protocol.h"

namespace r47::test {

namespace {

class ScenarioTerminal : public Powered {
  protected:
    void SetUp() override {
        Powered::SetUp();
        const char* argv[] = {"r47clcd"};
        int exit_code = 0;
        ASSERT_EQ(app::start(1, argv, exit_code), app::Started::running);
    }
    bool play(const char* text, std::string& error) {
        host::Scenario scenario;
        if (!host::parse_scenario(text, scenario, error)) return false;
        return host::run_scenario(scenario, *link, image, error);
    }
    host::Image image{};
    std::unique_ptr<TerminalLink> link;
};

}  // namespace

TEST_F(ScenarioTerminal, TheTerminalShowsWhatTheScenarioSaysAndAnswersIt) {
    link = std::make_unique<TerminalLink>(h());
    std::string error;
    ASSERT_TRUE(play(R"(
        set screen_number 26, screen_item 3, cursor 7, FV 123.456, P17 in, group_slot_2 AB
        set ABI 12, time_box_enable 1
        send Y X W V U
        # At start the terminal reports its state, then each key once as released.
        expect status no key down within 1 tick
        expect F1 released within 3 ticks
        expect F2 released within 3 ticks
        expect F3 released within 3 ticks
        expect F4 released within 3 ticks
        send U every 200 ms
        expect status within 60 ticks      # the periodic status pair
    )",
                     error))
        << error;
    for (std::size_t i = protocol::y_block; i < link::StateImage::size; ++i)
        ASSERT_EQ(link::state[i], image[i]) << "offset " << i;
    EXPECT_EQ(link::state[protocol::screen_number], 26);
    EXPECT_EQ(link::comm_lost, 0);
}

TEST_F(ScenarioTerminal, ASilentControllerIsNoticedAndItsReturnEndsTheLoss) {
    link = std::make_unique<TerminalLink>(h());
    std::string error;
    ASSERT_TRUE(
        play("set screen_number 0\nsend U every 200 ms\nwait 2 s\nstop\nwait 89 ticks", error))
        << error;
    EXPECT_EQ(link::comm_lost, 0);
    ASSERT_TRUE(play("wait 2 ticks", error)) << error;
    EXPECT_EQ(link::comm_lost, 1);
    ASSERT_TRUE(play("send U", error)) << error;
    EXPECT_EQ(link::comm_lost, 0);
}

TEST_F(ScenarioTerminal, KeysHeldAtTheTerminalMeetTheExpectSteps) {
    link = std::make_unique<TerminalLink>(h());
    // Each key reaches the terminal while the scenario waits for it.
    struct Step {
        std::uint8_t scan_code;
        const char* expect;
    } steps[] = {
        {0x3C, "expect F2 pressed within 10 ticks"},   // F2 down
        {0x3B, "expect F1 pressed within 10 ticks"},   // F1 down
        {0xBC, "expect F2 released within 10 ticks"},  // F2 up
        {0x00, "expect status F1 down, F2 up within 60 ticks"},
    };
    std::string error;
    for (const auto& s : steps) {
        if (s.scan_code) h().scan_code(s.scan_code);
        EXPECT_TRUE(play(s.expect, error)) << error;
    }
    EXPECT_FALSE(play("expect F3 pressed within 5 ticks", error));
    EXPECT_EQ(error, "line 1: expected F3 pressed within 5 ticks, the terminal sent nothing");
}

}  // namespace r47::test
