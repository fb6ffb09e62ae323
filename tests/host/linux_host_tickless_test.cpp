// The Linux host asleep between the ticks the program acts on: the link's countdowns run on the
// real host over a pty, with the small PC's halt doing the waiting, as in the terminal.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/program.h"
#include "host/line_settings.h"
#include "host/linux/linux_host.h"
#include "host/pty_pair.h"
#include "host/scripted/scripted_host.h"
#include "link/receiver.h"
#include "link/serial.h"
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
        c.report = [](const std::string&) {};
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

// A flood: the host reads the line on its grid, a look per step of at least a refresh, and
// every byte still arrives, in order.
TEST_F(TicklessHost, AFloodIsReadOncePerStepWithEveryByteInOrder) {
    linux_host->set_refresh_interval_ns(1'000'000'000 / 60);
    const int chunks = 400;  // a chunk of 40 bytes a millisecond, for 0.4 s
    std::thread controller([&] {
        for (int i = 0; i < chunks; ++i) {
            std::vector<std::uint8_t> chunk;
            for (int k = 0; k < 40; ++k) chunk.push_back(static_cast<std::uint8_t>((i * 40 + k) % 251));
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
    // A 60 Hz refresh divides a tick into three steps; the first looks find the flood.
    std::int64_t steps = took / (LinuxHost::tick_ns / 3) + 1;
    EXPECT_LE(static_cast<std::int64_t>(linux_host->line_looks()), steps + 3);
    EXPECT_GE(linux_host->rested_looks(), 1u);
}

}  // namespace r47::test
