// The Linux host's clock and its quit requests.
#include <gtest/gtest.h>
#include <signal.h>

#include "host/core/linux_host.h"
#include "host/line_settings.h"
#include "host/pty_pair.h"

namespace r47::test {

using host::HostConfig;
using host::LinuxHost;
using platform::HostEvent;

namespace {
HostConfig quiet_config(const std::string& com1) {
    HostConfig c;
    c.com_path[0] = com1;
    c.com_path[1] = com1;
    c.report = [](host::Priority, const std::string&) {};
    return c;
}
}  // namespace

// Every event the host holds, look by look, as the machine takes them (a new look at each wait),
// without waiting for anything new.
std::vector<HostEvent> drain(LinuxHost& host) {
    std::vector<HostEvent> seen;
    for (;;) {
        HostEvent e = host.next_event();
        if (e.kind != HostEvent::Kind::none) {
            seen.push_back(e);
            continue;
        }
        if (!host.has_pending()) return seen;
        host.wait();  // returns at once: something is queued
    }
}

// A host that looked away for a while owes every tick that came due, and the bytes that were
// already waiting come first, so a late look cannot put a gap of ticks inside a frame.
TEST(LinuxHostTick, LateLookDeliversWaitingBytesThenEveryDueTick) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    LinuxHost host(quiet_config(pty.slave_path()));
    std::int64_t after_start = monotonic_ns();
    host.serial_configure(1, link_settings());
    ASSERT_GE(host.port(1).fd(), 0);
    pty.send({0xAA, 0xAA, 0x55});

    timespec pause{0, 400'000'000};
    nanosleep(&pause, nullptr);

    std::int64_t before_look = monotonic_ns();
    std::vector<HostEvent> seen = drain(host);
    std::int64_t after_look = monotonic_ns();

    ASSERT_GE(seen.size(), 3u);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(seen[i].kind, HostEvent::Kind::serial_byte) << i;
    EXPECT_EQ(seen[2].value, 0x55);
    std::int64_t ticks = 0;
    for (std::size_t i = 3; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].kind, HostEvent::Kind::tick) << i;
        ticks += seen[i].kind == HostEvent::Kind::tick;
    }
    // The count of due ticks, bracketed by when the timer started and when the host looked.
    std::int64_t fewest = (before_look - after_start) / LinuxHost::tick_ns;
    std::int64_t most = (after_look - host.tick_start_ns()) / LinuxHost::tick_ns;
    EXPECT_GE(ticks, fewest);
    EXPECT_LE(ticks, most);
}

// The ticks of a delay pass while the program waits (before its tick hook is in); they are not
// owed afterwards, where they would land in the running link as one burst.
TEST(LinuxHostTick, TicksOfADelayAreNotOwedAfterIt) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    LinuxHost host(quiet_config(pty.slave_path()));
    host.delay_ms(400);  // seven ticks come due meanwhile
    std::int64_t after_delay = monotonic_ns();
    int ticks = 0;
    for (const HostEvent& e : drain(host)) ticks += e.kind == HostEvent::Kind::tick;
    // Only a tick that came due after the delay, if the look itself came that late.
    std::int64_t most = (monotonic_ns() - after_delay) / LinuxHost::tick_ns + 1;
    EXPECT_LE(ticks, most);
}

class LinuxHostSignal : public ::testing::TestWithParam<int> {};

TEST_P(LinuxHostSignal, BecomesAQuitRequest) {
    TempDir dir;
    LinuxHost host(quiet_config(dir.file("none")));
    ASSERT_EQ(raise(GetParam()), 0);  // blocked: it waits for the host instead of ending us
    bool quit = false;
    std::int64_t until = monotonic_ns() + 5'000'000'000;
    while (!quit && monotonic_ns() < until) {
        HostEvent e = host.next_event();
        if (e.kind == HostEvent::Kind::quit) quit = true;
        if (e.kind == HostEvent::Kind::none) host.wait();
    }
    EXPECT_TRUE(quit);
}

INSTANTIATE_TEST_SUITE_P(Signals, LinuxHostSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace r47::test
