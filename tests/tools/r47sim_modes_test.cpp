// r47sim replay and flood over the pty, read from the terminal's side: the replay sends the
// controller's part of a capture, in order and nothing else; the flood's frames are whole and
// good unless asked to spoil bytes.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>

#include <cstring>
#include <fstream>

#include "host/scripted/fields.h"
#include "tools/sim_process.h"

namespace r47::test {

namespace {

// Splits bytes into good frames; counts what is not part of one.
struct FrameCount {
    std::size_t good = 0;
    std::size_t other_bytes = 0;
};

FrameCount count_frames(const std::vector<std::uint8_t>& bytes) {
    FrameCount c;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (bytes[i] == 0xAA && i + 3 <= bytes.size()) {
            std::size_t end = i + 4 + bytes[i + 2];
            host::Image image{};
            if (end <= bytes.size() && host::take_frame(image, {bytes.data() + i, end - i})) {
                ++c.good;
                i = end;
                continue;
            }
        }
        ++c.other_bytes;
        ++i;
    }
    return c;
}

}  // namespace

TEST(R47simModes, ReplaySendsTheControllersPartOfACapture) {
    host::Image image{};
    std::string error;
    ASSERT_TRUE(host::apply_fields(image, "screen_number 26, cursor 7", error)) << error;
    std::vector<std::uint8_t> u = host::build_frame(image, 'U');
    std::string capture = "r47capture 1\n0.000 tick\n";
    // The first frame split over two lines, as a recorder that writes bytes as they come does.
    auto hex = [](const std::vector<std::uint8_t>& v, std::size_t from, std::size_t to) {
        std::string out;
        char buf[4];
        for (std::size_t i = from; i < to; ++i) {
            std::snprintf(buf, sizeof buf, " %02X", v[i]);
            out += buf;
        }
        return out;
    };
    capture += "10.000 @3 rx" + hex(u, 0, 50) + "\n10.500 @3 rx" + hex(u, 50, u.size()) + "\n";
    capture += "12.000 tx 0F 01\n40.000 key 3C\n";
    capture += "200.000 rx AA 59 08 00 00 00 00 00 00 00 00 F5\n";
    std::string path = ::testing::TempDir() + "r47sim_replay.cap";
    std::ofstream(path) << capture;

    Simulator sim;
    ASSERT_TRUE(sim.start({"--verbose", "replay", path}));
    Terminal term;
    term.fd = open(sim.pty_path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(term.fd, 0);
    ASSERT_TRUE(term.read_until(u.size() + 12, 10000));
    std::vector<std::uint8_t> want = u;
    for (std::uint8_t b : {0xAA, 0x59, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0xF5}) want.push_back(b);
    EXPECT_EQ(term.received, want);
    std::string printed;
    EXPECT_EQ(sim.finish(10000, printed), 0) << printed;
    EXPECT_NE(printed.find("] recorded: status: selector 0, no key down\n"), std::string::npos)
        << printed;
    EXPECT_FALSE(term.read_until(want.size() + 1, 100));
}

TEST(R47simModes, ReplayRefusesAFileThatIsNoCapture) {
    std::string path = ::testing::TempDir() + "r47sim_replay_bad.cap";
    std::ofstream(path) << "r47capture 9\n";
    Simulator sim;
    ASSERT_TRUE(sim.start({"replay", path}));
    std::string printed;
    EXPECT_EQ(sim.finish(10000, printed), 2) << printed;
    EXPECT_NE(printed.find(": line 1: capture format version 9 is not one this reader knows (1)"),
              std::string::npos)
        << printed;
}

TEST(R47simModes, FloodFramesAreGoodUnlessBytesAreSpoilt) {
    struct Case {
        const char* corrupt;
        bool all_good;
    } cases[] = {{"0", true}, {"0.05", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.corrupt);
        Simulator sim;
        ASSERT_TRUE(sim.start({"flood", "--seconds", "0.5", "--corrupt", c.corrupt}));
        Terminal term;
        term.fd = open(sim.pty_path.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(term.fd, 0);
        // Read for as long as the flood lasts (it ends by itself; the bound is generous).
        term.read_until(std::size_t(-1), 1500);
        std::string printed;
        EXPECT_EQ(sim.finish(10000, printed), 0) << printed;
        FrameCount n = count_frames(term.received);
        EXPECT_GT(n.good, 0u);
        if (c.all_good)
            EXPECT_EQ(n.other_bytes, 0u);
        else
            EXPECT_GT(n.other_bytes, 0u);
        EXPECT_NE(printed.find("] flood: "), std::string::npos) << printed;
    }
}

TEST(R47simModes, ADeviceIsSetRawForTheRunAndGivenBackItsSettings) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON);  // a fresh pty is cooked
    std::string device = ttyname(slave);
    std::string path = ::testing::TempDir() + "r47sim_device.r47";
    std::ofstream(path) << "send Y\nsend bytes 03 0A 7F\nexpect F4 pressed within 10 s\n";

    Simulator sim;
    ASSERT_TRUE(sim.start({"--device", device, "play", path}, "device "));
    Terminal term;
    term.fd = master;
    ASSERT_TRUE(term.read_until(15, 10000));
    // Raw while the simulator has it: the control bytes arrive as they were sent.
    EXPECT_EQ(std::vector<std::uint8_t>(term.received.begin() + 12, term.received.end()),
              (std::vector<std::uint8_t>{0x03, 0x0A, 0x7F}));
    term.say({0x6C, 0x01});
    std::string printed;
    EXPECT_EQ(sim.finish(10000, printed), 0) << printed;
    EXPECT_NE(printed.find("] F4 pressed\n"), std::string::npos) << printed;
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    close(slave);
}

}  // namespace r47::test
