// The doorbell and the halt: the main loop never spins, and never sleeps through a wake-up.
#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/machine.h"
#include "platform/machine_state.h"

namespace r47::test {

namespace {

int ticks_seen = 0;
void counting_tick() {
    if (++ticks_seen == 3) platform::post_wakeup();
}

}  // namespace

using Doorbell = Powered;

TEST_F(Doorbell, AWakeupPostedDuringAPassMakesTheNextHaltReturnAtOnce) {
    platform::interrupt_window();
    platform::post_wakeup();  // e.g. a handler that ran at a window inside the pass
    h().ticks(5);
    platform::halt();
    EXPECT_EQ(platform::machine().halts_waited, 0u);
    EXPECT_EQ(platform::machine().events.size() + (h().script_empty() ? 0 : 5), 5u);
}

TEST_F(Doorbell, TheTopOfAPassForgetsEarlierWakeups) {
    platform::post_wakeup();
    platform::interrupt_window();
    platform::halt();  // nothing posted since the pass began: it waits (the script is empty)
    EXPECT_EQ(platform::machine().halts_waited, 1u);
}

TEST_F(Doorbell, HaltDeliversInterruptsUntilAHandlerRingsTheBell) {
    ticks_seen = 0;
    platform::set_vector(platform::vector_user_tick, counting_tick);
    h().ticks(10);
    platform::interrupt_window();
    // All ten ticks were delivered at the window; the third rang.
    EXPECT_EQ(ticks_seen, 10);
    platform::halt();
    EXPECT_EQ(platform::machine().halts_waited, 0u);
    EXPECT_EQ(platform::bios_data_word(0x6C), 10);
}

TEST_F(Doorbell, AQuitRequestWakesTheHalt) {
    h().quit();
    platform::interrupt_window();
    EXPECT_TRUE(platform::quit_requested());
    platform::halt();
    EXPECT_EQ(platform::machine().halts_waited, 0u);
}

}  // namespace r47::test
