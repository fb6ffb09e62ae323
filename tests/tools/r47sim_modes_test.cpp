// r47sim replay and flood over the pty, read from the terminal's side: the replay sends the
// controller's part of a capture, in order and nothing else; the flood's frames are whole and
// good unless asked to spoil bytes.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "host/scripted/fields.h"
#include "protocol/protocol.h"
#include "tools/hex_text.h"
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

// A short flood read from the terminal's end for as long as it lasts (it ends by itself; the
// bound is generous).
struct Flood {
    bool started = false;
    std::vector<std::uint8_t> line;
    std::string printed;
    int exit_code = -1;
};

Flood run_flood(const std::vector<std::string>& args) {
    Flood f;
    Simulator sim;
    if (!sim.start(args)) return f;
    Terminal term;
    term.fd = open(sim.pty_path.c_str(), O_RDWR | O_NOCTTY);
    if (term.fd < 0) return f;
    f.started = true;
    term.read_until(std::size_t(-1), 1500);
    f.exit_code = sim.finish(10000, f.printed);
    f.line = term.received;
    return f;
}

}  // namespace

TEST(R47simModes, ReplaySendsTheControllersPartOfACapture) {
    host::Image image{};
    std::string error;
    ASSERT_TRUE(host::apply_fields(image, "screen_number 26, cursor 7", error)) << error;
    std::vector<std::uint8_t> u = host::build_frame(image, 'U');
    std::string capture = "r47capture 1\n0.000 tick\n";
    // The first frame split over two lines, as a recorder that writes bytes as they come does.
    auto hex = hex_text;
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
    ASSERT_TRUE(sim.start({"replay", path}, ""));
    std::string printed;
    EXPECT_EQ(sim.finish(10000, printed), 2) << printed;
    EXPECT_NE(
        sim.errors.find(": line 1: capture format version 9 is not one this reader knows (1)"),
        std::string::npos)
        << sim.errors;
    EXPECT_EQ(printed, "");
}

TEST(R47simModes, FloodFramesAreGoodUnlessBytesAreSpoilt) {
    struct Case {
        const char* corrupt;
        bool all_good;
    } cases[] = {{"0", true}, {"0.05", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.corrupt);
        Flood f = run_flood({"flood", "--seconds", "0.5", "--corrupt", c.corrupt});
        ASSERT_TRUE(f.started);
        std::string& printed = f.printed;
        EXPECT_EQ(f.exit_code, 0) << printed;
        FrameCount n = count_frames(f.line);
        EXPECT_GT(n.good, 0u);
        if (c.all_good)
            EXPECT_EQ(n.other_bytes, 0u);
        else
            EXPECT_GT(n.other_bytes, 0u);
        EXPECT_NE(printed.find("] flood: "), std::string::npos) << printed;
    }
}

// The log says exactly what went onto the line: its frames as built, with the spoilt bytes put in
// and the dropped ones left out, are the bytes the terminal's side read.
TEST(R47simModes, TheFloodLogAccountsForEveryByteOnTheLine) {
    std::string path = ::testing::TempDir() + "r47sim_flood.log";
    Flood f = run_flood({"flood", "--seconds", "0.5", "--corrupt", "0.02", "--log", path});
    ASSERT_TRUE(f.started);
    ASSERT_EQ(f.exit_code, 0) << f.printed;

    std::ifstream in(path);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "r47floodlog 1");
    std::vector<std::uint8_t> on_line;
    std::size_t frames = 0, damaged = 0, intact_good = 0;
    for (; std::getline(in, line); ++frames) {
        std::istringstream words(line);
        std::size_t seq = 0, written = 0;
        char type = 0;
        std::string damage, hex;
        ASSERT_TRUE(words >> seq >> type >> written >> damage) << line;
        EXPECT_EQ(seq, frames);
        EXPECT_EQ(type, "UVWXY"[frames % 5]);
        std::vector<std::uint8_t> frame;
        while (words >> hex)
            frame.push_back(static_cast<std::uint8_t>(std::stoul(hex, nullptr, 16)));
        ASSERT_LE(written, frame.size()) << line;
        host::Image image{};
        if (damage == "-") {
            intact_good += host::take_frame(image, frame);
        } else {
            ++damaged;
            std::istringstream spoilt(damage);
            std::size_t at = 0;
            unsigned value = 0;
            char eq = 0, comma = 0;
            while (spoilt >> at >> eq >> std::hex >> value >> std::dec) {
                ASSERT_LT(at, frame.size()) << line;
                EXPECT_NE(frame[at], value) << line;
                frame[at] = static_cast<std::uint8_t>(value);
                spoilt >> comma;
            }
        }
        on_line.insert(on_line.end(), frame.begin(), frame.begin() + static_cast<long>(written));
    }
    EXPECT_GT(damaged, 0u);
    EXPECT_EQ(intact_good + damaged, frames);
    EXPECT_EQ(f.line, on_line);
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

// The tour follows the terminal: the selector picks the group, F2 moves the cursor, F3 goes on.
TEST(R47simModes, TheTourFollowsTheTerminalsKeys) {
    Simulator sim;
    ASSERT_TRUE(sim.start({"tour"}));
    Terminal term;
    term.fd = open(sim.pty_path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(term.fd, 0);
    // The last complete "U" frame that came in, read into an image.
    auto last_u = [&](host::Image& image) {
        bool found = false;
        for (std::size_t i = 0; i + 145 <= term.received.size(); ++i)
            if (term.received[i] == 0xAA && term.received[i + 1] == 'U' &&
                host::take_frame(image, {term.received.data() + i, 145}))
                found = true;
        return found;
    };
    // Waits until the last "U" frame shows the screen (and cursor, unless -1).
    auto shows = [&](int screen, int cursor) {
        host::Image image{};
        for (int round = 0; round < 100; ++round) {
            term.received.clear();
            term.read_until(1000, 100);
            if (last_u(image) && image[protocol::screen_number] == screen &&
                (cursor < 0 || image[protocol::cursor] == cursor))
                return true;
        }
        return false;
    };
    term.say({0x0F, 0x02});  // selector 1: the program lists, first the P program
    EXPECT_TRUE(shows(26, -1));
    // F2: one row down, and the screen is held, so the cursor walks no more by itself.
    auto cursor_now = [&](int wait_ms) {
        host::Image image{};
        term.received.clear();
        term.read_until(std::size_t(-1), wait_ms);
        return last_u(image) ? int{image[protocol::cursor]} : -1;
    };
    term.say({0x6C, 0x03, 0x4C, 0x03});
    int held = cursor_now(300);
    ASSERT_GE(held, 1);
    EXPECT_EQ(cursor_now(1200), held);  // longer than the walk takes for a row
    term.say({0x6C, 0x03, 0x4C, 0x03});
    int next = cursor_now(300);
    EXPECT_NE(next, held);
    EXPECT_EQ(cursor_now(1200), next);
    term.say({0x6C, 0x02, 0x4C, 0x02});  // F3: on to the A program
    EXPECT_TRUE(shows(33, -1));
    sim.interrupt();
    std::string printed;
    EXPECT_EQ(sim.finish(10000, printed), 0) << printed;
    for (const char* words :
         {"] tour: group 1\n", "] tour: P program 3 (screen 26)\n", "] F2 pressed\n",
          "; holding this screen, F3 goes on\n", "] tour: A program 5 (screen 33)\n"})
        EXPECT_NE(printed.find(words), std::string::npos) << words << " in\n" << printed;
}

}  // namespace r47::test
