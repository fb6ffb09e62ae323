// The adapter pulled and plugged back twenty times behind a stable name (a symlink swapped to a
// new pty each time): the terminal notices every time, takes the new device, and the link works.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/pty_pair.h"
#include "host/scripted/fields.h"
#include "host/terminal_process.h"

namespace r47::test {

namespace {

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace

TEST(Replug, TwentyTimesTheDeviceGoesAndComesBackAndTheLinkResumesEachTime) {
    TempDir dir;
    std::string link = dir.file("ttyR47");
    auto pty = std::make_unique<PtyPair>();
    ASSERT_TRUE(pty->ok());
    ASSERT_TRUE(point_link(link, pty->slave_path()));
    ChildProcess t({terminal_binary()}, terminal_env(link, ""), dir.path(), "terminal");
    ASSERT_FALSE(await_status_pair(*pty, 15000).empty()) << t.err();

    host::Image image{};
    std::string error;
    ASSERT_TRUE(host::apply_fields(image, "screen_number 26", error)) << error;
    std::vector<double> seconds;
    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE(round);
        pty.reset();  // pulled out: the device and its name are gone
        unlink(link.c_str());
        std::int64_t until = monotonic_ns() + 10'000'000'000;
        while (count_of(t.err(), "the device hung up") < static_cast<std::size_t>(round) &&
               monotonic_ns() < until) {
            timespec pause{0, 20'000'000};
            nanosleep(&pause, nullptr);
        }
        ASSERT_EQ(count_of(t.err(), "the device hung up"), static_cast<std::size_t>(round))
            << t.err();

        pty = std::make_unique<PtyPair>();  // plugged back in
        ASSERT_TRUE(pty->ok());
        std::int64_t back = monotonic_ns();
        ASSERT_TRUE(point_link(link, pty->slave_path()));
        until = back + 10'000'000'000;
        while (count_of(t.err(), "the link resumes") < static_cast<std::size_t>(round) &&
               monotonic_ns() < until) {
            timespec pause{0, 10'000'000};
            nanosleep(&pause, nullptr);
        }
        ASSERT_EQ(count_of(t.err(), "the link resumes"), static_cast<std::size_t>(round))
            << t.err();
        seconds.push_back(static_cast<double>(monotonic_ns() - back) / 1e9);
        pty->send(host::build_frame(image, 'U'));  // and the line carries frames again
        ASSERT_TRUE(t.running());
    }
    // The controller's frames and the terminal's messages still cross the last device.
    std::vector<std::uint8_t> got = await_status_pair(*pty, 10000);
    EXPECT_FALSE(got.empty()) << t.err();
    t.signal(SIGTERM);
    EXPECT_EQ(t.wait_exit(15000), 0);

    std::sort(seconds.begin(), seconds.end());
    std::printf("back in: median %.2f s, longest %.2f s over %zu replugs\n",
                seconds[seconds.size() / 2], seconds.back(), seconds.size());
}

}  // namespace r47::test
