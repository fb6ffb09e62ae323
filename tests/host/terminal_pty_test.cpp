// The real terminal on a pty, with the test as the controller: what it sends, what it does when
// its device goes away or is taken, and what it leaves behind.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <algorithm>

#include "case_names.h"
#include "host/pty_pair.h"
#include "host/terminal_process.h"

namespace r47::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The status pair first, then a release for each soft key.
void expect_start_up_sequence(const Bytes& got) {
    ASSERT_GE(got.size(), 10u);
    EXPECT_EQ(got[0], 0x0F);
    EXPECT_EQ(Bytes(got.begin() + 2, got.begin() + 10),
              (Bytes{0x4C, 0x00, 0x4C, 0x03, 0x4C, 0x02, 0x4C, 0x01}));
}

std::string hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (auto v : b) {
        std::snprintf(buf, sizeof buf, "%02X ", v);
        s += buf;
    }
    return s;
}

}  // namespace

TEST(TerminalOnPty, TalksThenGivesTheLineBackAsItFoundItAndSavesTheSelector) {
    TempDir dir;
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    termios before{};
    int view = open_cooked_view(pty.slave_path(), before);
    ASSERT_GE(view, 0);

    ChildProcess t({terminal_binary()}, terminal_env(pty.slave_path(), ""), dir.path(), "terminal");
    Bytes got = await_status_pair(pty, 15000);
    expect_start_up_sequence(got);

    t.signal(SIGTERM);
    EXPECT_EQ(t.wait_exit(15000), 0) << t.err();
    termios after{};
    tcgetattr(view, &after);
    // All as it was but echo: the controller goes on sending when nobody holds the line.
    EXPECT_EQ(after.c_lflag, without_echo(before.c_lflag));
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(read_text(dir.file("R47CLCD.CFG")), std::string(1, '\0'));
    // A healthy start says once what it runs on, and a healthy line adds nothing to it.
    std::string err = t.err();
    EXPECT_EQ(err.rfind("r47clcd: version ", 0), 0u) << err;
    EXPECT_NE(err.find("COM1 " + pty.slave_path() + ", display offscreen, window 640x480, scale 1"),
              std::string::npos)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    close(view);
}

TEST(TerminalOnPty, DeviceBroughtBackBehindItsLinkResumesTheLink) {
    TempDir dir;
    std::string link = dir.file("ttyR47");
    auto first = std::make_unique<PtyPair>();
    ASSERT_TRUE(first->ok());
    ASSERT_TRUE(point_link(link, first->slave_path()));

    ChildProcess t({terminal_binary()}, terminal_env(link, ""), dir.path(), "terminal");
    ASSERT_FALSE(await_status_pair(*first, 15000).empty()) << t.err();

    first.reset();  // unplugged, and its name gone with it (its pty number may come back)
    unlink(link.c_str());
    timespec pause{1, 500'000'000};
    nanosleep(&pause, nullptr);
    EXPECT_TRUE(t.running());

    PtyPair second;
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(point_link(link, second.slave_path()));
    // Within a retry and a resend period the status pair arrives on the new device.
    Bytes got = await_status_pair(second, 10000);
    EXPECT_FALSE(got.empty()) << t.err();

    t.signal(SIGINT);
    EXPECT_EQ(t.wait_exit(15000), 0);
    std::string err = t.err();
    EXPECT_NE(err.find("COM1 (" + link + "): the device hung up"), std::string::npos) << err;
    EXPECT_NE(err.find("the link resumes"), std::string::npos) << err;
}

TEST(TerminalOnPty, PortHeldByAnotherProgramIsReportedAndTakenOverWhenItLetsGo) {
    TempDir dir;
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    int other = open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);

    ChildProcess t({terminal_binary()}, terminal_env(pty.slave_path(), ""), dir.path(), "terminal");
    std::int64_t until = monotonic_ns() + 15'000'000'000;
    while (t.err().find("in use by another program") == std::string::npos &&
           monotonic_ns() < until) {
        timespec pause{0, 50'000'000};
        nanosleep(&pause, nullptr);
    }
    ASSERT_NE(t.err().find("in use by another program"), std::string::npos) << t.err();
    EXPECT_EQ(hex(pty.receive(1, 1500)), "");  // nothing goes out through a port it does not hold

    close(other);
    EXPECT_FALSE(await_status_pair(pty, 10000).empty()) << t.err();
    t.signal(SIGHUP);
    EXPECT_EQ(t.wait_exit(15000), 0);
}

struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    bool display;
    int exit_code;
    const char* on_stdout;
    const char* on_stderr;
};

void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << "r47clcd";
    for (const auto& a : c.args) *os << " " << a;
    *os << (c.display ? ", with a display" : ", without a display");
}

class TerminalCommand : public ::testing::TestWithParam<CommandCase> {};

constexpr const char* bad_parameter =
    "\r\nBad parameter ...\nusage: r47clcd [1|2]; r47clcd --help\n";

TEST_P(TerminalCommand, EndsAsItShould) {
    const CommandCase& c = GetParam();
    TempDir dir;
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    std::vector<std::string> argv = {terminal_binary()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto env = terminal_env(pty.slave_path(), "");
    if (!c.display) env["SDL_VIDEODRIVER"] = "";
    ChildProcess t(argv, env, dir.path(), "terminal");
    EXPECT_EQ(t.wait_exit(15000), c.exit_code) << t.err();
    EXPECT_NE(t.out().find(c.on_stdout), std::string::npos) << t.out();
    EXPECT_NE(t.err().find(c.on_stderr), std::string::npos) << t.err();
    EXPECT_FALSE(std::filesystem::exists(dir.file("R47CLCD.CFG")));
    EXPECT_TRUE(pty.receive(1, 200).empty());  // the port was never touched
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalCommand,
    ::testing::Values(
        // In words a person can act on, not the names of the video library's drivers.
        CommandCase{"no_display",
                    {},
                    false,
                    3,
                    "",
                    "r47clcd: no display for the panel window (neither DISPLAY nor WAYLAND_DISPLAY "
                    "is set, and the console's display cannot be opened); set DISPLAY or run it on "
                    "a desktop\n"},
        // The program's own text, for a person: on standard error, with what the argument takes.
        CommandCase{"bad_parameter_without_display", {"3"}, false, 1, "", bad_parameter},
        CommandCase{"bad_parameter_with_display", {"3"}, true, 1, "", bad_parameter},
        // --help and --version answer before anything is opened, and are the only words added.
        CommandCase{"help", {"--help"}, true, 0, "usage: r47clcd [PORT]", ""},
        CommandCase{"version", {"--version"}, true, 0, "r47clcd ", ""},
        CommandCase{"short_help_is_a_bad_parameter", {"-h"}, true, 1, "", bad_parameter},
        CommandCase{
            "help_with_more_is_a_bad_parameter", {"--help=all"}, true, 1, "", bad_parameter}),
    case_name);

}  // namespace r47::test

namespace r47::test {

// Standard error as systemd connects it to the journal: JOURNAL_STREAM names the stream's device
// and inode, and every line carries its priority (3 error, 4 warning, 6 information), so that
// "journalctl -p warning" shows only what needs a look. Where standard error is anything else (a
// terminal, a file, with the variable inherited from a unit's shell or not set at all), plain
// lines.
TEST(TerminalJournal, EachLineCarriesItsPriorityOnlyWhenStandardErrorIsTheJournal) {
#ifndef R47_HAVE_MQTT
    GTEST_SKIP() << "this build has no plant publisher";
#endif
    enum class Stream { journal, elsewhere, unset };
    for (Stream stream : {Stream::journal, Stream::elsewhere, Stream::unset}) {
        SCOPED_TRACE(stream == Stream::journal     ? "the journal"
                     : stream == Stream::elsewhere ? "another stream"
                                                   : "no JOURNAL_STREAM");
        TempDir dir;
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        // The child's standard error is this file (opened again, truncated: the same inode).
        const std::string err_file = dir.file("terminal.err");
        std::fclose(std::fopen(err_file.c_str(), "w"));
        struct stat st {};
        ASSERT_EQ(stat(err_file.c_str(), &st), 0);
        std::string journal = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
        auto env = terminal_env(dir.file("no-such-port"), "");
        env["R47CLCD_FULLSCREEN"] = "yes";
        // The plant publisher's process writes into the same stream, from behind its seccomp
        // filter: a broker nobody listens for gives its line.
        env["R47CLCD_MQTT"] = "127.0.0.1:1";
        env["JOURNAL_STREAM"] = stream == Stream::journal     ? journal
                                : stream == Stream::elsewhere ? journal + "1"
                                                              : "";
        auto p = [&](const char* priority) { return stream == Stream::journal ? priority : ""; };

        auto bad_env = env;
        bad_env["R47CLCD_FULLSCREEN"] = "";
        bad_env["R47CLCD_MQTT"] = "";
        ChildProcess bad({terminal_binary(), "3"}, bad_env, dir.path(), "terminal");
        EXPECT_EQ(bad.wait_exit(15000), 1);
        EXPECT_EQ(bad.err(), stream == Stream::journal
                                 ? "<3>Bad parameter ...\n<3>usage: r47clcd [1|2]; r47clcd --help\n"
                                 : "\r\nBad parameter ...\nusage: r47clcd [1|2]; r47clcd --help\n");

        ChildProcess t({terminal_binary()}, env, dir.path(), "terminal");
        std::int64_t until = monotonic_ns() + 15'000'000'000;
        while ((t.err().find("version") == std::string::npos ||
                t.err().find("plant broker") == std::string::npos) &&
               monotonic_ns() < until) {
            timespec pause{0, 50'000'000};
            nanosleep(&pause, nullptr);
        }
        t.signal(SIGTERM);
        EXPECT_EQ(t.wait_exit(15000), 0);
        std::string err = t.err();
        for (std::string line :
             {std::string(p("<4>")) +
                  "r47clcd: R47CLCD_FULLSCREEN=yes is neither 1 nor 0; starting in a window\n",
              std::string(p("<4>")) + "r47clcd: COM1 (" + dir.file("no-such-port") +
                  "): cannot open: No such file or directory; trying again every second\n",
              std::string(p("<6>")) + "r47clcd: version ",
              std::string(p("<4>")) + "r47clcd: plant broker 127.0.0.1:1: cannot connect ("})
            EXPECT_NE(err.find(line), std::string::npos) << line << " in\n" << err;
        // Every line has its prefix in the journal, and none has one elsewhere.
        std::size_t lines = 0, prefixed = 0;
        for (std::size_t at = 0; at < err.size(); at = err.find('\n', at) + 1) {
            ++lines;
            if (err.compare(at, 1, "<") == 0) ++prefixed;
        }
        EXPECT_EQ(prefixed, stream == Stream::journal ? lines : 0u) << err;
    }
}

}  // namespace r47::test
