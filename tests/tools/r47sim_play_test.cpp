// r47sim play over the pty it creates, against a reader in the test that acts as the terminal:
// the frames arrive whole and byte for byte (the pty is raw without the reader setting it), the
// answers are told in words, and an expect that is not met ends the play with its line number.
// Every wait is bounded; the simulator is ended by its pid if it overstays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "host/scripted/fields.h"

extern char** environ;

namespace r47::test {

namespace {

using Clock = std::chrono::steady_clock;

class Simulator {
public:
    // Starts r47sim with the arguments and reads the pty path it prints.
    bool start(const std::vector<std::string>& args) {
        int out[2];
        if (pipe(out) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string binary = std::string(R47_BINARY_DIR) + "/r47sim";
        std::vector<char*> argv{binary.data()};
        std::vector<std::string> copies = args;
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        int r = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        out_ = out[0];
        if (r != 0) return false;
        std::string first = read_line(5000);
        if (first.rfind("pty ", 0) != 0) return false;
        pty_path = first.substr(4);
        return true;
    }

    // Everything the simulator prints until it ends (at most limit_ms), and its exit code.
    int finish(int limit_ms, std::string& printed) {
        auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
        char buf[512];
        while (Clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                ssize_t n = read(out_, buf, sizeof buf);
                if (n <= 0) break;
                output.append(buf, static_cast<std::size_t>(n));
            }
        }
        // Its output ends just before it does.
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < deadline)
            poll(nullptr, 0, 10);
        if (done == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            printed = output;
            return -1;
        }
        pid_ = -1;
        printed = output;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    ~Simulator() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

    std::string pty_path;
    std::string output;

private:
    std::string read_line(int limit_ms) {
        auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
        std::string line;
        char c;
        while (Clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            if (read(out_, &c, 1) != 1) break;
            if (c == '\n') return line;
            line.push_back(c);
        }
        return line;
    }

    pid_t pid_ = -1;
    int out_ = -1;
};

// The terminal's side: reads bytes with a deadline.
struct Terminal {
    int fd = -1;
    std::vector<std::uint8_t> received;
    ~Terminal() {
        if (fd >= 0) close(fd);
    }
    // Reads until at least count bytes have come in, or the time is up.
    bool read_until(std::size_t count, int limit_ms) {
        auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
        std::uint8_t buf[512];
        while (received.size() < count && Clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) received.insert(received.end(), buf, buf + n);
        }
        return received.size() >= count;
    }
    void say(std::initializer_list<std::uint8_t> bytes) {
        std::vector<std::uint8_t> v(bytes);
        ASSERT_EQ(write(fd, v.data(), v.size()), static_cast<ssize_t>(v.size()));
    }
};

std::string scenario_file(const char* name, const char* text) {
    std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

}  // namespace

TEST(R47simPlay, TheTerminalGetsTheFramesAndItsAnswersAreToldInWords) {
    std::string path = scenario_file("r47sim_play_ok.r47", R"(
        set screen_number 26, screen_item 3, cursor 7, FV 123.456
        send U
        expect status selector 2 within 10 s
        send bytes 03 0D 0A 11 13 7F 04 1A
        expect F2 pressed within 10 s
        expect F2 released within 10 s
        set cursor 8
        send Y
    )");
    Simulator sim;
    ASSERT_TRUE(sim.start({"play", path}));
    Terminal term;
    term.fd = open(sim.pty_path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(term.fd, 0);

    ASSERT_TRUE(term.read_until(145, 10000));
    host::Image image{};
    ASSERT_TRUE(host::take_frame(image, {term.received.data(), 145}));
    EXPECT_EQ(image[link::screen_number], 26);
    EXPECT_EQ(image[link::cursor], 7);
    EXPECT_EQ(host::field_text(image, *host::find_field("FV")), "123.456");

    term.say({0x0F, 0x03});
    // Control characters come through as they are: the simulator made the pty raw.
    ASSERT_TRUE(term.read_until(145 + 8, 10000));
    EXPECT_EQ(std::vector<std::uint8_t>(term.received.begin() + 145, term.received.end()),
              (std::vector<std::uint8_t>{0x03, 0x0D, 0x0A, 0x11, 0x13, 0x7F, 0x04, 0x1A}));
    term.say({0x6C, 0x03, 0x0F, 0x13, 0x4C, 0x03});
    ASSERT_TRUE(term.read_until(145 + 8 + 12, 10000));
    EXPECT_EQ(std::vector<std::uint8_t>(term.received.begin() + 153, term.received.end()),
              host::build_frame(image, 'Y'));

    std::string printed;
    EXPECT_EQ(sim.finish(10000, printed), 0) << printed;
    for (const char* words : {"] status: selector 2, no key down\n", "] F2 pressed\n",
                              "] status: selector 2, F3 down\n", "] F2 released\n",
                              "] play: done\n"})
        EXPECT_NE(printed.find(words), std::string::npos) << words << " in\n" << printed;
}

TEST(R47simPlay, AnExpectNotMetEndsThePlayWithItsLine) {
    std::string path = scenario_file("r47sim_play_fail.r47",
                                     "send Y\nexpect status within 20 s\n\n"
                                     "expect F1 pressed within 300 ms\nsend U\n");
    Simulator sim;
    ASSERT_TRUE(sim.start({"play", path}));
    Terminal term;
    term.fd = open(sim.pty_path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(term.fd, 0);
    term.say({0x0F, 0x01, 0x4C, 0x00});
    ASSERT_TRUE(term.read_until(12, 10000));
    std::string printed;
    EXPECT_EQ(sim.finish(10000, printed), 1) << printed;
    EXPECT_NE(printed.find(": line 4: expected F1 pressed within 300 ms, the terminal sent "
                           "F1 released\n"),
              std::string::npos)
        << printed;
    // The frame after the failed step never went out.
    EXPECT_FALSE(term.read_until(12 + 1, 200));
    EXPECT_EQ(term.received.size(), 12u);
}

TEST(R47simPlay, AScenarioWithAMistakeIsRefusedBeforeAnythingIsSent) {
    std::string path = scenario_file("r47sim_play_bad.r47", "send U\nset cursr 3\n");
    Simulator sim;
    ASSERT_TRUE(sim.start({"play", path}));
    std::string printed;
    EXPECT_EQ(sim.finish(10000, printed), 2) << printed;
    EXPECT_NE(printed.find(": line 2: unknown field 'cursr'\n"), std::string::npos) << printed;
}

}  // namespace r47::test
