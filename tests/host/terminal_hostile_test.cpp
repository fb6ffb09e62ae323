// The real terminal where a hostile or careless world meets it: files planted where it writes,
// a file-size limit, pipes whose reader has gone, a capture with a limit or a full disk, a
// driver that refuses its line settings or takes only half a write, a lock file of another
// program, a killed terminal on the simulator's pty. Each run is the shipped binary as a child
// process, started as a shell would start it.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <functional>

#include "host/pty_pair.h"
#include "host/terminal_process.h"
#include "host/x_display.h"
#include "tools/sim_process.h"

namespace r47::test {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

bool is_fifo(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

bool is_link(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The terminal on a pty with no display of its own, plus what a case adds.
struct TerminalRun {
    TempDir dir;
    PtyPair pty;
    std::map<std::string, std::string> env;
    std::vector<std::string> argv;

    TerminalRun() : env(terminal_env(pty.slave_path(), "")), argv{terminal_binary()} {}

    std::unique_ptr<ChildProcess> start(int stderr_fd = -1) {
        return std::make_unique<ChildProcess>(argv, env, dir.path(), "terminal", stderr_fd);
    }
    // Loaded ahead of the terminal: a driver that refuses what the shim's settings say.
    void with_shim(const std::string& name, const std::string& value) {
        env["LD_PRELOAD"] = R47_LINE_SHIM;
        env[name] = value;
        env["ASAN_OPTIONS"] += ":verify_asan_link_order=0";
    }
};

// Ends the terminal as a service manager would and returns its exit code.
int end(ChildProcess& t) {
    t.signal(SIGTERM);
    return t.wait_exit(20000);
}

}  // namespace

// Whatever is planted under the settings file's names, the start does not hang, the exit does not
// hang, no link is followed to make a file, and a link to a settings file elsewhere keeps that
// file up to date.
TEST(TerminalFiles, PlantedLinksAndFifosUnderTheSettingsNames) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> plant;
        std::function<void(const TempDir&)> check;
    };
    const Case cases[] = {
        {"the settings file a FIFO",
         [](const TempDir& d) { mkfifo(d.file("R47CLCD.CFG").c_str(), 0644); },
         [](const TempDir& d) { EXPECT_TRUE(is_fifo(d.file("R47CLCD.CFG"))); }},
        {"the temporary a link to a victim",
         [](const TempDir& d) {
             write_text(d.file("victim"), "precious");
             symlink(d.file("victim").c_str(), d.file("R47CLCD.CF~").c_str());
         },
         [](const TempDir& d) {
             EXPECT_EQ(read_text(d.file("victim")), "precious");
             EXPECT_EQ(read_text(d.file("R47CLCD.CFG")), std::string(1, '\0'));
             EXPECT_FALSE(fs::exists(fs::symlink_status(d.file("R47CLCD.CF~"))));
         }},
        {"the temporary a FIFO",
         [](const TempDir& d) { mkfifo(d.file("R47CLCD.CF~").c_str(), 0644); },
         [](const TempDir& d) {
             EXPECT_EQ(read_text(d.file("R47CLCD.CFG")), std::string(1, '\0'));
             EXPECT_FALSE(fs::exists(fs::symlink_status(d.file("R47CLCD.CF~"))));
         }},
        {"the settings file a link to one elsewhere",
         [](const TempDir& d) {
             fs::create_directory(d.file("shared"));
             write_text(d.file("shared/r47.cfg"), "\x07");  // out of range: starts at 0
             symlink("shared/r47.cfg", d.file("R47CLCD.CFG").c_str());
         },
         [](const TempDir& d) {
             EXPECT_TRUE(is_link(d.file("R47CLCD.CFG")));
             EXPECT_EQ(read_text(d.file("shared/r47.cfg")), std::string(1, '\0'));
             EXPECT_FALSE(fs::exists(d.file("shared/R47CLCD.CF~")));
         }},
        {"the settings file a link to nothing",
         [](const TempDir& d) {
             symlink(d.file("nowhere").c_str(), d.file("R47CLCD.CFG").c_str());
         },
         [](const TempDir& d) {
             EXPECT_TRUE(is_link(d.file("R47CLCD.CFG")));
             EXPECT_FALSE(fs::exists(d.file("nowhere")));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalRun r;
        ASSERT_TRUE(r.pty.ok());
        c.plant(r.dir);
        auto t = r.start();
        EXPECT_FALSE(await_status_pair(r.pty, 20000).empty()) << "the start hung: " << t->err();
        EXPECT_EQ(end(*t), 0) << t->err();
        c.check(r.dir);
    }
}

// A settings file the operator may not write stays exactly as it was (content, mode, owner):
// the terminal runs as a user without root's privileges, as an operator does.
TEST(TerminalFiles, AReadOnlySettingsFileIsLeftAlone) {
    TerminalRun r;
    ASSERT_TRUE(r.pty.ok());
    write_text(r.dir.file("R47CLCD.CFG"), "\x02");
    ASSERT_EQ(chmod(r.dir.file("R47CLCD.CFG").c_str(), 0444), 0);
    struct stat before {};
    ASSERT_EQ(stat(r.dir.file("R47CLCD.CFG").c_str(), &before), 0);
    if (geteuid() == 0) {
        // A directory and a line the operator may use, and the operator's own user.
        ASSERT_EQ(chmod(r.dir.path().c_str(), 0777), 0);
        ASSERT_EQ(chown(r.pty.slave_path().c_str(), 65534, 65534), 0);
        r.argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                  terminal_binary()};
    }
    auto t = r.start();
    Bytes got = await_status_pair(r.pty, 20000);
    ASSERT_FALSE(got.empty()) << t->err();
    EXPECT_EQ(got[1] & 0x0F, 3);  // it was read: selector 2
    EXPECT_EQ(end(*t), 0) << t->err();
    struct stat after {};
    ASSERT_EQ(stat(r.dir.file("R47CLCD.CFG").c_str(), &after), 0);
    EXPECT_EQ(read_text(r.dir.file("R47CLCD.CFG")), "\x02");
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// Under a file-size limit (LimitFSIZE= in a unit) every write fails: the terminal is not killed
// by SIGXFSZ, gives the line back, keeps the old settings file, leaves no temporary, and says
// so in its exit code.
TEST(TerminalFiles, UnderAFileSizeLimitTheExitKeepsTheOldFileAndSays255) {
    TerminalRun r;
    ASSERT_TRUE(r.pty.ok());
    termios before{};
    int view = open_cooked_view(r.pty.slave_path(), before);
    ASSERT_GE(view, 0);
    write_text(r.dir.file("R47CLCD.CFG"), "\x02");
    r.argv.insert(r.argv.begin(), {"/usr/bin/prlimit", "--fsize=0", "--"});
    auto t = r.start();
    EXPECT_FALSE(await_status_pair(r.pty, 20000).empty()) << t->err();
    EXPECT_EQ(end(*t), 255) << t->err();
    EXPECT_EQ(read_text(r.dir.file("R47CLCD.CFG")), "\x02");
    EXPECT_FALSE(fs::exists(r.dir.file("R47CLCD.CF~")));
    termios after{};
    tcgetattr(view, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    close(view);
}

// Standard error into a pipe whose reader has gone, and a capture into a FIFO whose reader
// quits: SIGPIPE ends nothing, the terminal runs on and ends in order.
TEST(TerminalFiles, APipeWhoseReaderHasGoneEndsNothing) {
    {
        SCOPED_TRACE("standard error");
        TerminalRun r;
        ASSERT_TRUE(r.pty.ok());
        r.env["R47CLCD_SCALE"] = "huge";  // a line on standard error at once
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        close(p[0]);
        auto t = r.start(p[1]);
        close(p[1]);
        EXPECT_FALSE(await_status_pair(r.pty, 20000).empty());
        EXPECT_EQ(end(*t), 0);
    }
    {
        SCOPED_TRACE("capture");
        TerminalRun r;
        ASSERT_TRUE(r.pty.ok());
        std::string fifo = r.dir.file("session.cap");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        r.env["R47CLCD_CAPTURE"] = fifo;
        auto t = r.start();
        EXPECT_FALSE(await_status_pair(r.pty, 20000).empty()) << t->err();
        close(reader);
        EXPECT_EQ(end(*t), 0) << t->err();
        EXPECT_NE(t->err().find("R47CLCD_CAPTURE (" + fifo + "): cannot write: Broken pipe"),
                  std::string::npos)
            << t->err();
        EXPECT_EQ(read_text(r.dir.file("R47CLCD.CFG")), std::string(1, '\0'));
    }
}

// The capture: made 0600, only once the terminal runs, bounded, and stopped by a full disk,
// each with one line on standard error and the terminal going on to an orderly end.
TEST(TerminalCapture, IsPrivateMadeOnlyWhenRunningAndBounded) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // after the binary
        std::map<std::string, std::string> env;
        std::string earlier;  // in the capture file before the run
        int exit_code;
        std::function<void(const std::string& cap, const std::string& err)> check;
    };
    auto once = [](const std::string& err, const std::string& what) {
        std::size_t at = err.find(what);
        EXPECT_NE(at, std::string::npos) << what << " in\n" << err;
        EXPECT_EQ(err.find(what, at + 1), std::string::npos) << what << " twice in\n" << err;
    };
    const Case cases[] = {
        {"made 0600",
         {},
         {},
         "",
         0,
         [](const std::string& cap, const std::string&) {
             struct stat st {};
             ASSERT_EQ(stat(cap.c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 0777, 0600u);
             EXPECT_EQ(read_text(cap).rfind("r47capture 1\n", 0), 0u);
         }},
        {"a bad parameter keeps the earlier capture",
         {"4294967298"},
         {},
         "earlier",
         1,
         [](const std::string& cap, const std::string&) { EXPECT_EQ(read_text(cap), "earlier"); }},
        {"no display keeps the earlier capture",
         {},
         {{"SDL_VIDEODRIVER", "none-such"}},
         "earlier",
         3,
         [](const std::string& cap, const std::string&) { EXPECT_EQ(read_text(cap), "earlier"); }},
        {"the size limit",
         {},
         {{"R47CLCD_CAPTURE_LIMIT", "64"}},
         "",
         0,
         [&](const std::string& cap, const std::string& err) {
             EXPECT_LE(read_text(cap).size(), 64u);
             EXPECT_GT(read_text(cap).size(), 0u);
             once(err, "reached its size limit of 64 bytes; not recording from here");
         }},
        {"a full disk",
         {},
         {{"R47CLCD_CAPTURE", "/dev/full"}},
         "",
         0,
         [&](const std::string&, const std::string& err) {
             once(err, "R47CLCD_CAPTURE (/dev/full): cannot write: No space left on device");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalRun r;
        ASSERT_TRUE(r.pty.ok());
        std::string cap = r.dir.file("session.cap");
        if (!c.earlier.empty()) write_text(cap, c.earlier);
        r.env["R47CLCD_CAPTURE"] = cap;
        for (const auto& [k, v] : c.env) r.env[k] = v;
        r.argv.insert(r.argv.end(), c.args.begin(), c.args.end());
        auto t = r.start();
        int code = 0;
        if (c.exit_code == 0) {
            EXPECT_FALSE(await_status_pair(r.pty, 20000).empty()) << t->err();
            code = end(*t);
            EXPECT_EQ(read_text(r.dir.file("R47CLCD.CFG")), std::string(1, '\0'));
        } else {
            code = t->wait_exit(20000);
        }
        EXPECT_EQ(code, c.exit_code) << t->err();
        c.check(cap, t->err());
    }
}

// A number too big for an int is no port: the overflow must not wrap round to COM1 or COM2.
TEST(TerminalArguments, ANumberThatDoesNotFitIsABadParameter) {
    for (const char* arg : {"4294967298", "4294967297", "99999999999999999999"}) {
        SCOPED_TRACE(arg);
        TerminalRun r;
        r.argv.push_back(arg);
        auto t = r.start();
        EXPECT_EQ(t->wait_exit(20000), 1);
        EXPECT_EQ(t->out(), "");
        EXPECT_EQ(t->err(), "\r\nBad parameter ...\nusage: r47clcd [1|2]; r47clcd --help\n");
        EXPECT_FALSE(fs::exists(r.dir.file("R47CLCD.CFG")));
    }
}

// A driver that refuses parity: the terminal says so, and the line is raw with echo off all the
// same, so nothing the controller sends comes back to it.
TEST(TerminalLine, ARefusedSettingStillLeavesTheLineRawWithoutEcho) {
    TerminalRun r;
    ASSERT_TRUE(r.pty.ok());
    termios before{};
    int view = open_cooked_view(r.pty.slave_path(), before);
    ASSERT_GE(view, 0);
    r.with_shim("R47_SHIM_REFUSE_PARITY", "1");
    auto t = r.start();
    ASSERT_FALSE(await_status_pair(r.pty, 20000).empty()) << t->err();
    termios now{};
    ASSERT_EQ(tcgetattr(view, &now), 0);
    EXPECT_EQ(now.c_lflag & (ECHO | ICANON | ISIG), 0u);
    EXPECT_EQ(now.c_iflag & (ICRNL | IXON), 0u);
    r.pty.send({'e', 'c', 'h', 'o', '\r', '\n'});
    Bytes back = r.pty.receive(64, 1000);
    for (std::uint8_t b : {'e', 'c', 'h', 'o'})
        EXPECT_EQ(std::count(back.begin(), back.end(), b), 0) << "echoed: " << int(b);
    EXPECT_EQ(end(*t), 0);
    EXPECT_NE(t->err().find("the line settings were refused: Invalid argument; the line is raw"),
              std::string::npos)
        << t->err();
    termios after{};
    tcgetattr(view, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    close(view);
}

// A tty that takes nothing, or only half, of some writes: what reaches the controller is whole
// pairs, every one a message the terminal sent, never a byte of one glued to the next.
TEST(TerminalLine, APairIsSentWholeOrNotAtAll) {
    TerminalRun r;
    ASSERT_TRUE(r.pty.ok());
    r.with_shim("R47_SHIM_WRITES", "wbh");
    auto t = r.start();
    // The start-up messages and at least one resent status pair (every 3 s).
    Bytes got = r.pty.receive(64, 7000);
    EXPECT_EQ(end(*t), 0) << t->err();
    Bytes rest = r.pty.receive(64, 500);  // what it sent on its way out
    got.insert(got.end(), rest.begin(), rest.end());
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got.size() % 2, 0u);
    const std::vector<Bytes> sent{
        {0x0F, 0x01}, {0x4C, 0x00}, {0x4C, 0x03}, {0x4C, 0x02}, {0x4C, 0x01}};
    for (std::size_t i = 0; i + 1 < got.size(); i += 2) {
        Bytes pair{got[i], got[i + 1]};
        EXPECT_NE(std::find(sent.begin(), sent.end(), pair), sent.end())
            << "byte " << i << ": " << int(got[i]) << " " << int(got[i + 1]);
    }
}

// The port's UUCP lock file: a live holder keeps the terminal off the port until it lets go,
// a dead one's lock is taken over, the terminal's own holds its pid as ten characters and a
// newline and goes at exit, and a lock directory it cannot write leaves the flock alone.
TEST(TerminalLine, TheUucpLockFileIsTakenAndHonoured) {
    auto lock_text = [](pid_t pid) {
        char text[16];
        std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
        return std::string(text);
    };
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    struct Case {
        const char* name;
        pid_t holder;  // 0: no lock file
        bool lock_dir;
        bool kept_off;
    };
    const Case cases[] = {
        {"a live holder", getpid(), true, true},
        {"a dead holder", dead, true, false},
        {"no lock", 0, true, false},
        {"a lock directory that cannot be written", 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalRun r;
        ASSERT_TRUE(r.pty.ok());
        std::string dir = r.dir.file("lock");
        if (c.lock_dir) fs::create_directory(dir);
        r.env["R47CLCD_LOCK_DIR"] = dir;
        std::string lock = dir + "/LCK.." + r.pty.slave_path().substr(5);
        std::replace(lock.begin() + static_cast<long>(dir.size()) + 1, lock.end(), '/', '_');
        if (c.holder != 0) write_text(lock, lock_text(c.holder));
        auto t = r.start();
        if (c.kept_off) {
            EXPECT_TRUE(await_status_pair(r.pty, 3000).empty());
            EXPECT_NE(t->err().find("in use by another program"), std::string::npos) << t->err();
            unlink(lock.c_str());  // the other program lets go
        }
        EXPECT_FALSE(await_status_pair(r.pty, 20000).empty()) << t->err();
        if (c.lock_dir) {
            EXPECT_EQ(read_text(lock), lock_text(t->pid()));
        }
        EXPECT_EQ(end(*t), 0) << t->err();
        EXPECT_FALSE(fs::exists(lock));
    }
}

// A terminal killed on the simulator's pty (SIGKILL, or its display lost) cannot give back the
// exclusive mode; the simulator does, so the next terminal of a normal user gets the line.
TEST(TerminalLine, TheSimulatorsPtyIsFreeAgainAfterAKilledTerminal) {
    Simulator sim;
    ASSERT_TRUE(sim.start({"tour"}));
    int view = open(sim.pty_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(view, 0);
    auto exclusive = [&] {
        int e = 0;
        ioctl(view, TIOCGEXCL, &e);
        return e != 0;
    };
    auto within = [](int ms, const std::function<bool()>& f) {
        std::int64_t until = monotonic_ns() + std::int64_t{ms} * 1'000'000;
        while (!f() && monotonic_ns() < until) poll(nullptr, 0, 20);
        return f();
    };
    TempDir dir;
    {
        ChildProcess t({terminal_binary()}, terminal_env(sim.pty_path, ""), dir.path(), "terminal");
        ASSERT_TRUE(within(20000, exclusive)) << "the terminal did not take the pty";
        t.signal(SIGKILL);
        t.wait_exit(10000);
    }
    EXPECT_TRUE(within(5000, [&] { return !exclusive(); }));
    // And a terminal that ends in order gives it back itself, as on any port.
    {
        ChildProcess t({terminal_binary()}, terminal_env(sim.pty_path, ""), dir.path(), "again");
        ASSERT_TRUE(within(20000, exclusive)) << t.err();
        EXPECT_EQ(end(t), 0);
    }
    EXPECT_FALSE(exclusive());
    close(view);
    sim.interrupt();
    std::string printed;
    sim.finish(10000, printed);
}

// F5 in the real terminal's window, with things planted under the screenshot's names and under a
// file-size limit: no link is written through, no FIFO freezes the loop, no signal ends it.
TEST(TerminalScreenshot, F5FollowsNoLinkWaitsOnNoFifoAndSurvivesAFileSizeLimit) {
    std::string missing;
    if (!XDisplay::tools_present(missing)) GTEST_SKIP() << missing << " is not installed";
    XDisplay x;
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> plant;
        bool size_limit;
        bool written;  // SCR_FF.BMP is the picture afterwards
    };
    const Case cases[] = {
        {"the temporary a link to a victim",
         [](const TempDir& d) { symlink(d.file("victim").c_str(), d.file("SCR_FF.BM~").c_str()); },
         false, true},
        {"the temporary a FIFO",
         [](const TempDir& d) { mkfifo(d.file("SCR_FF.BM~").c_str(), 0644); }, false, true},
        {"the file a link to a victim",
         [](const TempDir& d) { symlink(d.file("victim").c_str(), d.file("SCR_FF.BMP").c_str()); },
         false, true},
        {"a file-size limit", [](const TempDir&) {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalRun r;
        ASSERT_TRUE(r.pty.ok());
        write_text(r.dir.file("victim"), "precious");
        c.plant(r.dir);
        r.env = terminal_env(r.pty.slave_path(), x.name());
        if (c.size_limit) r.argv.insert(r.argv.begin(), {"/usr/bin/prlimit", "--fsize=0", "--"});
        auto t = r.start();
        ASSERT_FALSE(await_status_pair(r.pty, 20000).empty()) << t->err();
        unsigned long window = x.find_window("r47clcd", 10000);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(x.focus(window, 10000));
        // F5, then the right arrow: keys are handled in order, so the status pair for the
        // selector's move says the screenshot is behind it and the loop goes on.
        x.run("xdotool key F5 Right");
        Bytes got;
        std::int64_t until = monotonic_ns() + 20'000'000'000;
        auto moved = [&] {
            for (std::size_t i = 0; i + 1 < got.size(); ++i)
                if (got[i] == 0x0F && (got[i + 1] & 0x0F) == 2) return true;
            return false;
        };
        while (!moved() && monotonic_ns() < until) {
            Bytes more = r.pty.receive(2, 200);
            got.insert(got.end(), more.begin(), more.end());
        }
        EXPECT_TRUE(moved()) << "the loop stopped at F5";
        EXPECT_EQ(end(*t), c.size_limit ? 255 : 0) << t->err();
        EXPECT_EQ(read_text(r.dir.file("victim")), "precious");
        EXPECT_FALSE(fs::exists(fs::symlink_status(r.dir.file("SCR_FF.BM~"))));
        if (c.written) {
            EXPECT_FALSE(is_link(r.dir.file("SCR_FF.BMP")));
            EXPECT_EQ(read_text(r.dir.file("SCR_FF.BMP")).size(), 40790u);
        } else {
            EXPECT_FALSE(fs::exists(r.dir.file("SCR_FF.BMP")));
        }
    }
}

}  // namespace r47::test
