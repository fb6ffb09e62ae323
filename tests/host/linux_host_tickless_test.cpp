// The Linux host asleep between the ticks the program acts on: the link's countdowns run on the
// real host over a pty, with the small PC's halt doing the waiting, as in the terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "app/program.h"
#include "host/core/linux_host.h"
#include "host/line_settings.h"
#include "host/pty_pair.h"
#include "host/scripted/scripted_host.h"
#include "link/receiver.h"
#include "link/serial.h"
#include "link/soft_keys.h"
#include "platform/machine.h"

namespace r47::test {

using host::LinuxHost;

namespace {

class TicklessHost : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        host::HostConfig c;
        c.com_path[0] = pty.slave_path();
        c.com_path[1] = pty.slave_path();
        c.report = [](host::Priority, const std::string&) {};
        linux_host = std::make_unique<LinuxHost>(c);
        platform::machine_reset(*linux_host);
        app::power_on();
        link::serial_start(1);
        ASSERT_GE(linux_host->port(1).fd(), 0);
    }
    void TearDown() override {
        // The next test's machine must not find this host gone under it.
        platform::machine_reset(spare);
        linux_host.reset();
    }
    std::int64_t due_ns(std::int64_t tick) const {
        return linux_host->tick_start_ns() + tick * LinuxHost::tick_ns;
    }

    PtyPair pty;
    std::unique_ptr<LinuxHost> linux_host;
    host::ScriptedHost spare;
};

struct Return {
    std::uint64_t ticks;  // ticks handed over when the halt returned
    std::int64_t at_ns;
};

}  // namespace

// With nothing drawn, the first blink step shows the page does not blink; from then on the host
// sleeps until the status pair falls due, and the blink steps in between reach the program
// then, each with its own pass, at the tick counts they would have had.
TEST_F(TicklessHost, SleepsUntilTheTickAPassActsOnAndHandsOverTheOwedOnesInOrder) {
    link::status_resend_ticks = 30;
    std::vector<Return> returns;
    std::uint64_t sleeps_before = linux_host->sleeps();
    while (link::status_resend_ticks != 0) {
        platform::halt();
        returns.push_back({linux_host->ticks_delivered(), monotonic_ns()});
        platform::interrupt_window();  // the next pass begins
    }
    // Blink steps at ticks 1, 11 and 21, the status pair's tick at 30.
    ASSERT_EQ(returns.size(), 4u);
    const std::uint64_t expected[] = {1, 11, 21, 30};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(returns[i].ticks, expected[i]) << i;
    // Ticks 11 and 21 were owed: they came when the host woke for tick 30.
    for (int i = 1; i < 4; ++i) EXPECT_GE(returns[i].at_ns, due_ns(30)) << i;
    EXPECT_GE(returns[0].at_ns, due_ns(1));
    // The host slept for ticks 1 and 30 (and a wake-up of the window's or the line's at most),
    // not once a tick.
    EXPECT_LE(linux_host->sleeps() - sleeps_before, 3u);
}

// The pass after the status pair's tick sends it and counts 55 ticks again from that tick, though
// the ticks between reach the program only when the host wakes for the next status pair.
TEST_F(TicklessHost, TheStatusPairGoesEvery55TicksThoughTheHostSleepsBetween) {
    std::vector<std::uint64_t> sent_at;
    auto pass = [&] {
        platform::interrupt_window();
        for (;;) {
            std::uint16_t before = link::status_resend_ticks;
            if (!link::transmit_key_state()) break;
            if (before == 0) sent_at.push_back(linux_host->ticks_delivered());  // the pair
        }
    };
    pass();  // the first pass: the status pair, then the four releases
    ASSERT_EQ(sent_at.size(), 1u);
    link::status_resend_ticks = 3;  // the first period almost over
    std::uint64_t sleeps_before = linux_host->sleeps();
    while (sent_at.size() < 3 && monotonic_ns() - linux_host->tick_start_ns() < 10'000'000'000) {
        platform::halt();
        pass();
    }
    ASSERT_EQ(sent_at.size(), 3u);
    EXPECT_EQ(sent_at[1] - sent_at[0], 3u);
    EXPECT_EQ(sent_at[2] - sent_at[1], 55u);
    EXPECT_GE(monotonic_ns(), due_ns(static_cast<std::int64_t>(sent_at[2])));
    // The three pairs reached the line.
    std::vector<std::uint8_t> line = pty.receive(64, 500);
    EXPECT_EQ(std::count(line.begin(), line.end(), std::uint8_t{0x0F}), 3);
    // Woken for the two status pairs and the first blink step after each, not for 58 ticks.
    EXPECT_LE(linux_host->sleeps() - sleeps_before, 5u);
}

// The receiver's silence timeout counts ticks. A frame's first byte, a pause of seven ticks
// while the host sleeps, then the rest: the ticks due before the rest came go before it, so
// the frame is abandoned, as on a host that ticked all along. Without the pause the same bytes
// are a good frame.
TEST_F(TicklessHost, BytesAfterASleepComeAfterTheTicksDueBeforeThem) {
    struct Case {
        int pause_ms;
        bool frame;
    };
    for (Case c : {Case{0, true}, Case{400, false}}) {
        SCOPED_TRACE(c.pause_ms);
        SetUp();
        link::status_resend_ticks = 20;  // the end of the run, well after the bytes
        std::thread controller([&] {
            timespec start{0, 80'000'000};
            nanosleep(&start, nullptr);
            pty.send({0xAA});
            timespec pause{0, c.pause_ms * 1'000'000L};
            nanosleep(&pause, nullptr);
            pty.send({0x55, 0x01, 0x07, 0xF9});  // type, length, data, checksum
        });
        bool frame = false;
        while (link::status_resend_ticks != 0) {
            platform::halt();
            frame = frame || link::link_alive_ticks != 0;
            platform::interrupt_window();
            platform::disable_interrupts();  // the pass that applies a frame
            platform::enable_interrupts();
        }
        controller.join();
        EXPECT_EQ(frame, c.frame);
        EXPECT_EQ(link::delivered_frame.type, c.frame ? 0x55 : 0x00);
        TearDown();
    }
}

// The link counts as lost on the 90th tick after the last good frame, not the 89th, though the
// host sleeps through the ticks between (nothing draws here, so nothing blinks).
TEST_F(TicklessHost, TheLinkRunsOutOnTheNinetiethTickAfterTheLastFrameWhileTheHostSleeps) {
    pty.send({0xAA, 0x55, 0x01, 0x07, 0xF9});
    std::int64_t frame_tick = -1, lost_tick = -1;
    std::uint64_t sleeps_after_frame = 0;
    std::vector<int> alive_at_returns;
    while (lost_tick < 0 && monotonic_ns() - linux_host->tick_start_ns() < 20'000'000'000) {
        platform::halt();
        auto ticks = static_cast<std::int64_t>(linux_host->ticks_delivered());
        if (frame_tick < 0 && link::link_alive_ticks == link::link_alive_reload) {
            frame_tick = ticks;
            sleeps_after_frame = linux_host->sleeps();
        } else if (frame_tick >= 0 && link::link_alive_ticks == 0) {
            lost_tick = ticks;
        }
        if (frame_tick >= 0) alive_at_returns.push_back(link::link_alive_ticks);
        platform::interrupt_window();
        platform::disable_interrupts();  // the pass that applies the frame
        platform::enable_interrupts();
    }
    ASSERT_GE(frame_tick, 0) << "the frame never came";
    ASSERT_GE(lost_tick, 0) << "the link never ran out";
    EXPECT_EQ(lost_tick - frame_tick, 90);
    // One tick earlier the count still stood at 1: the last return before it saw it above 0.
    ASSERT_GE(alive_at_returns.size(), 2u);
    EXPECT_GT(alive_at_returns[alive_at_returns.size() - 2], 0);
    EXPECT_GE(monotonic_ns(), due_ns(lost_tick));
    // Five seconds of ticks; the host woke for the first blink step after the frame and for the
    // link running out, not for each tick.
    EXPECT_LE(linux_host->sleeps() - sleeps_after_frame, 4u);
}

// A flood: the host reads the line on its grid, a look per step of at least a refresh, and
// every byte still arrives, in order.
TEST_F(TicklessHost, AFloodIsReadOncePerStepWithEveryByteInOrder) {
    linux_host->set_refresh_interval_ns(1'000'000'000 / 60);
    const int chunks = 400;  // a chunk of 40 bytes a millisecond, for 0.4 s
    std::thread controller([&] {
        for (int i = 0; i < chunks; ++i) {
            std::vector<std::uint8_t> chunk;
            for (int k = 0; k < 40; ++k)
                chunk.push_back(static_cast<std::uint8_t>((i * 40 + k) % 251));
            pty.send(chunk);
            timespec ms{0, 1'000'000};
            nanosleep(&ms, nullptr);
        }
    });
    std::int64_t start = monotonic_ns();
    std::vector<std::uint8_t> got;
    // The host alone, as the machine would take its events, until every byte is in.
    platform::machine_reset(spare);
    while (got.size() < chunks * 40u && monotonic_ns() - start < 10'000'000'000) {
        platform::HostEvent e = linux_host->next_event();
        if (e.kind == platform::HostEvent::Kind::serial_byte) got.push_back(e.value);
        if (e.kind == platform::HostEvent::Kind::none) linux_host->wait();
    }
    std::int64_t took = monotonic_ns() - start;
    controller.join();
    ASSERT_EQ(got.size(), chunks * 40u);
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], i % 251) << i;
    // At 60 Hz a step is a whole tick (no flood step is shorter than a thirtieth of a second);
    // the first looks find the flood.
    std::int64_t steps = took / LinuxHost::tick_ns + 1;
    EXPECT_LE(static_cast<std::int64_t>(linux_host->line_looks()), steps + 3);
    EXPECT_GE(linux_host->rested_looks(), 1u);
}

}  // namespace r47::test
