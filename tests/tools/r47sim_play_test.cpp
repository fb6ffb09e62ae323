// r47sim play over the pty it creates, against a reader in the test that acts as the terminal:
// the frames arrive whole and byte for byte (the pty is raw without the reader setting it), the
// answers are told in words, and an expect that is not met ends the play with its line number.
// Every wait is bounded; the simulator is ended by its pid if it overstays.
#include <fstream>

#include "host/scripted/fields.h"
#include "protocol/protocol.h"
#include "tools/sim_process.h"

namespace r47::test {

namespace {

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
    EXPECT_EQ(image[protocol::screen_number], 26);
    EXPECT_EQ(image[protocol::cursor], 7);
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
    for (const char* words :
         {"] status: selector 2, no key down\n", "] F2 pressed\n",
          "] status: selector 2, F3 down\n", "] F2 released\n", "] play: done\n"})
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
    EXPECT_NE(sim.errors.find(": line 4: expected F1 pressed within 300 ms, the terminal sent "
                              "F1 released\n"),
              std::string::npos)
        << sim.errors;
    // The frame after the failed step never went out.
    EXPECT_FALSE(term.read_until(12 + 1, 200));
    EXPECT_EQ(term.received.size(), 12u);
}

// Refused before a pty is made and the user is told to start the terminal, on standard error,
// with the exit code the man page gives for a file that cannot be read or checked.
TEST(R47simPlay, AScenarioThatCannotBeUsedIsRefusedBeforeThereIsALine) {
    struct Case {
        const char* name;
        std::string path;
        std::string error;
    };
    std::string dir = ::testing::TempDir() + "r47sim_play_dir";
    mkdir(dir.c_str(), 0755);
    std::string deep;
    for (int i = 0; i < 50000; ++i) deep += "repeat 2\n";
    const Case cases[] = {
        {"a mistake", scenario_file("r47sim_play_bad.r47", "send U\nset cursr 3\n"),
         ": line 2: unknown field 'cursr'\n"},
        {"a directory", dir, "cannot read " + dir + ": it is a directory\n"},
        {"missing", dir + "/none.r47", "cannot read " + dir + "/none.r47: No such file"},
        {"repeat nested too deep", scenario_file("r47sim_play_deep.r47", deep.c_str()),
         ": line 65: repeat blocks nested deeper than 64\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Simulator sim;
        ASSERT_TRUE(sim.start({"play", c.path}, ""));
        std::string printed;
        EXPECT_EQ(sim.finish(10000, printed), 2) << printed << sim.errors;
        EXPECT_NE(sim.errors.find(c.error), std::string::npos) << sim.errors;
        EXPECT_EQ(printed, "");  // no pty, no "start the terminal"
    }
}

}  // namespace r47::test

namespace r47::test {

// Nested repeats that never wait would keep the simulator busy for ever: it stops at the bound,
// naming the line, and ends with a failure.
TEST(R47simPlay, ALoopThatNeverWaitsEndsAtItsBound) {
    std::string path = scenario_file("r47sim_play_busy.r47",
                                     "repeat 4000000000\n repeat 4000000000\n  set cursor 1\n"
                                     " end\nend\n");
    Simulator sim;
    ASSERT_TRUE(sim.start({"play", path}));
    std::string printed;
    EXPECT_NE(sim.finish(120000, printed), 0) << printed;
    EXPECT_NE(sim.errors.find("line 3: more than 1000000 steps without a wait or an expect"),
              std::string::npos)
        << sim.errors;
}

}  // namespace r47::test
