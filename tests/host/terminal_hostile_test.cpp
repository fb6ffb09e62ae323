// The real terminal where a hostile or careless world meets it: files planted where it writes,
// a file-size limit, pipes whose reader has gone, a capture with a limit or a full disk, a
// driver that refuses its line settings or takes only half a write, a lock file of another
// program, a killed terminal on the simulator's pty. Each run is the shipped binary as a child
// process, started as a shell would start it.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

#include "host/pty_pair.h"
#include "host/scripted/fields.h"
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

// A settings file that is a link is followed only when it can be the operator's own doing: the
// operator's link in a folder only the operator may write. A link of another user, or any link
// in a folder others may write, is left with its target untouched, one line, and exit 255 (the
// selector not saved). The terminal runs as an ordinary user, as an operator does.
TEST(TerminalFiles, ASettingsLinkOthersCouldHavePlantedIsNeverFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a link as another user";
    struct Case {
        const char* name;
        uid_t link_owner;
        mode_t folder;
        bool followed;
    };
    const Case cases[] = {
        {"another user's link", 0, 0755, false},
        {"the operator's link in a folder others may write", 65534, 0777, false},
        {"the operator's link in the operator's folder", 65534, 0755, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalRun r;
        ASSERT_TRUE(r.pty.ok());
        std::string work = r.dir.file("work");
        std::string elsewhere = r.dir.file("elsewhere");
        fs::create_directory(work);
        fs::create_directory(elsewhere);
        ASSERT_EQ(chown(elsewhere.c_str(), 65534, 65534), 0);
        std::string target = elsewhere + "/victim";
        write_text(target, "keep me");
        ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
        std::string cfg = work + "/R47CLCD.CFG";
        ASSERT_EQ(symlink(target.c_str(), cfg.c_str()), 0);
        ASSERT_EQ(lchown(cfg.c_str(), c.link_owner, c.link_owner), 0);
        ASSERT_EQ(chown(work.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(work.c_str(), c.folder), 0);
        chmod(r.dir.path().c_str(), 0755);
        ASSERT_EQ(chown(r.pty.slave_path().c_str(), 65534, 65534), 0);
        r.argv = {"/usr/bin/setpriv",       "--reuid=65534",  "--regid=65534",
                  "--clear-groups",         "/bin/sh",        "-c",
                  "cd work && exec \"$0\"", terminal_binary()};
        auto t = r.start();
        EXPECT_FALSE(await_status_pair(r.pty, 20000).empty()) << t->err();
        int code = end(*t);
        EXPECT_TRUE(is_link(cfg));
        if (c.followed) {
            EXPECT_EQ(code, 0) << t->err();
            EXPECT_EQ(read_text(target), std::string(1, '\0'));
        } else {
            EXPECT_EQ(code, 255) << t->err();
            EXPECT_EQ(read_text(target), "keep me");
            EXPECT_NE(t->err().find("R47CLCD.CFG: a link that another user or a folder others "
                                    "may write could have put there; left as it is"),
                      std::string::npos)
                << t->err();
        }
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
    EXPECT_EQ(after.c_lflag, without_echo(before.c_lflag));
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
        r.pty.send({0x00, 0x01, 0x02});  // something to record after the reader has gone
        poll(nullptr, 0, 300);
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
// What may stand under the capture's name in a folder others share: a link, another user's file
// or FIFO, the user's own earlier capture where others could swap it. None is written through or
// cut short; each is one line and the terminal runs on without recording. The user's own earlier
// capture in a folder only they (or, sticky, nobody but them) may change is replaced whole.
TEST(TerminalCapture, NeverWritesThroughWhatOthersPlanted) {
    struct Case {
        const char* name;
        const char* plant;  // link, theirs, fifo_theirs, mine
        mode_t folder;
        bool replaced;
        const char* said;
    };
    const Case cases[] = {
        {"a link", "link", 0700, false, "it is a symbolic link"},
        {"another user's file", "theirs", 0700, false, "a file of another user (uid 65534)"},
        {"another user's FIFO", "fifo_theirs", 0700, false, "a FIFO of another user (uid 65534)"},
        {"my file where others could swap it", "mine", 0777, false,
         "in a folder others may change; it is left as it is"},
        {"my file in my folder", "mine", 0700, true, nullptr},
        {"my file in a sticky folder", "mine", 01777, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string plant = c.plant;
        if (geteuid() != 0 && plant.find("theirs") != std::string::npos) continue;
        TerminalRun r;
        ASSERT_TRUE(r.pty.ok());
        std::string folder = r.dir.file("shared");
        fs::create_directory(folder);
        std::string cap = folder + "/session.cap";
        std::string target = r.dir.file("precious");
        write_text(target, "keep me\n");
        if (plant == "link") {
            ASSERT_EQ(symlink(target.c_str(), cap.c_str()), 0);
        }
        if (plant == "theirs" || plant == "mine") write_text(cap, "earlier");
        if (plant == "fifo_theirs") {
            ASSERT_EQ(mkfifo(cap.c_str(), 0666), 0);
        }
        if (plant != "mine" && plant != "link") {
            ASSERT_EQ(lchown(cap.c_str(), 65534, 65534), 0);
        }
        struct stat before {};
        lstat(cap.c_str(), &before);
        chmod(folder.c_str(), c.folder);
        r.env["R47CLCD_CAPTURE"] = cap;
        auto t = r.start();
        EXPECT_FALSE(await_status_pair(r.pty, 20000).empty()) << t->err();
        EXPECT_EQ(end(*t), 0) << t->err();
        EXPECT_EQ(read_text(r.dir.file("R47CLCD.CFG")), std::string(1, '\0'));
        EXPECT_EQ(read_text(target), "keep me\n");
        struct stat after {};
        ASSERT_EQ(lstat(cap.c_str(), &after), 0);
        if (c.replaced) {
            EXPECT_EQ(read_text(cap).rfind("r47capture 1\n", 0), 0u);
            EXPECT_NE(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode & 0777, 0600u);
            EXPECT_EQ(t->err().find("R47CLCD_CAPTURE"), std::string::npos) << t->err();
        } else {
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            if (plant != "fifo_theirs" && plant != "link") {
                EXPECT_EQ(read_text(cap), "earlier");
            }
            std::string line = "R47CLCD_CAPTURE (" + cap + "): cannot write: ";
            EXPECT_NE(t->err().find(line), std::string::npos) << t->err();
            EXPECT_NE(t->err().find(c.said), std::string::npos) << t->err();
            EXPECT_NE(t->err().find("; not recording\n"), std::string::npos) << t->err();
        }
    }
}

// The counters file at the end: a FIFO nobody reads, or a link, neither hangs the exit nor is
// written through; one line says why.
TEST(TerminalFiles, TheCountersFileNeverHoldsUpTheEnd) {
    for (const char* kind : {"fifo", "link"}) {
        SCOPED_TRACE(kind);
        TerminalRun r;
        ASSERT_TRUE(r.pty.ok());
        std::string stats = r.dir.file("stats");
        std::string target = r.dir.file("precious");
        write_text(target, "keep me\n");
        if (std::string(kind) == "fifo") {
            ASSERT_EQ(mkfifo(stats.c_str(), 0600), 0);
        } else {
            ASSERT_EQ(symlink(target.c_str(), stats.c_str()), 0);
        }
        r.env["R47CLCD_STATS"] = stats;
        auto t = r.start();
        EXPECT_FALSE(await_status_pair(r.pty, 20000).empty()) << t->err();
        EXPECT_EQ(end(*t), 0) << t->err();
        EXPECT_EQ(read_text(target), "keep me\n");
        EXPECT_NE(t->err().find("R47CLCD_STATS (" + stats + "): cannot write: "), std::string::npos)
            << t->err();
    }
}

// The broker's CA file and login file as FIFOs (or anything that is not a regular file): one
// line, nothing published, and nothing held up: the panel runs and ends in order.
TEST(TerminalFiles, SecretFilesThatAreFifosHoldNothingUp) {
#ifndef R47_HAVE_MQTT
    GTEST_SKIP() << "this build has no plant publisher";
#endif
    for (const char* setting : {"R47CLCD_MQTT_CA", "R47CLCD_MQTT_PASSWORD_FILE"}) {
        SCOPED_TRACE(setting);
        TerminalRun r;
        ASSERT_TRUE(r.pty.ok());
        std::string fifo = r.dir.file("fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        r.env["R47CLCD_MQTT"] = "127.0.0.1:1";
        r.env[setting] = fifo;
        auto t = r.start();
        EXPECT_FALSE(await_status_pair(r.pty, 20000).empty()) << t->err();
        EXPECT_EQ(end(*t), 0) << t->err();
        EXPECT_NE(t->err().find(std::string(setting) + " (" + fifo +
                                "): not a regular file; not publishing to the plant broker"),
                  std::string::npos)
            << t->err();
    }
}

// A capture into a pipe whose reader stops reading, under a controller that sends all the time:
// the panel keeps its pace (a status pair every 3 s), and SIGTERM ends it in order at once.
TEST(TerminalCapture, AReaderThatStopsReadingHoldsNothingUp) {
    TerminalRun r;
    ASSERT_TRUE(r.pty.ok());
    std::string fifo = r.dir.file("session.cap");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // and never reads
    ASSERT_GE(reader, 0);
    r.env["R47CLCD_CAPTURE"] = fifo;
    auto t = r.start();
    ASSERT_FALSE(await_status_pair(r.pty, 20000).empty()) << t->err();
    host::Image image{};
    const Bytes frame = host::build_frame(image, 'U');
    // About 8 s of frames at the line's pace: far more than the pipe holds.
    std::vector<std::int64_t> pairs;
    host::MessageReader messages;
    std::int64_t until = monotonic_ns() + 8'000'000'000;
    while (monotonic_ns() < until) {
        r.pty.send(frame);
        for (std::uint8_t b : r.pty.receive(64, 12)) {
            host::TerminalMessage m;
            if (messages.feed(b, m) && m.kind == host::TerminalMessage::Kind::status)
                pairs.push_back(monotonic_ns());
        }
    }
    ASSERT_GE(pairs.size(), 2u) << t->err();
    for (std::size_t i = 1; i < pairs.size(); ++i)
        std::printf("status pair %zu after %.2f s\n", i, double(pairs[i] - pairs[i - 1]) / 1e9);
    std::int64_t asked = monotonic_ns();
    EXPECT_EQ(end(*t), 0) << t->err();
    std::printf("SIGTERM to exit: %.3f s\n", double(monotonic_ns() - asked) / 1e9);
    EXPECT_EQ(read_text(r.dir.file("R47CLCD.CFG")), std::string(1, '\0'));
    // What the stopped reader never took is lost, and said so.
    EXPECT_NE(t->err().find("ms at the end; the last "), std::string::npos) << t->err();
    close(reader);
}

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
    EXPECT_EQ(after.c_lflag, without_echo(before.c_lflag));
    close(view);
}

namespace {

// Whether process pid has path open.
bool holds_open(pid_t pid, const std::string& path) {
    std::error_code e;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", e)) {
        std::error_code le;
        if (fs::read_symlink(fd.path(), le) == path) return true;
    }
    return false;
}

}  // namespace

// A pty in the cooked, echoing state a tty starts in, a controller sending frames all the
// time: from the moment the terminal opens the line until after it has let go, nothing comes
// back but the terminal's own messages, start after start; and the tty keeps echo off after.
TEST(TerminalLine, NothingTheControllerSendsComesBack) {
    TerminalRun r;
    ASSERT_TRUE(r.pty.ok());
    int master = r.pty.master();
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    host::Image image{};
    const Bytes frame = host::build_frame(image, 'U');
    std::atomic<bool> writing{false}, counting{false}, done{false};
    std::atomic<int> statuses{0}, strays{0}, echoed_while_cooked{0};
    std::thread writer([&] {
        while (!done) {
            if (writing && write(master, frame.data(), frame.size()) < 0 && errno != EAGAIN) break;
            poll(nullptr, 0, 10);
        }
    });
    std::thread reader([&] {
        host::MessageReader messages;
        while (!done) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            std::uint8_t buf[512];
            ssize_t n = read(master, buf, sizeof buf);
            for (ssize_t i = 0; i < n; ++i) {
                if (!counting) {
                    ++echoed_while_cooked;
                    continue;
                }
                host::TerminalMessage m;
                if (!messages.feed(buf[i], m)) continue;
                if (m.kind == host::TerminalMessage::Kind::stray) ++strays;
                if (m.kind == host::TerminalMessage::Kind::status) ++statuses;
            }
        }
    });
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE("start " + std::to_string(run + 1));
        // Another program left the tty as it comes: cooked, echoing. The pty proves it echoes.
        termios cooked{};
        int view = open_cooked_view(r.pty.slave_path(), cooked);
        ASSERT_GE(view, 0);
        ASSERT_NE(cooked.c_lflag & ECHO, 0u);
        tcflush(view, TCIFLUSH);  // a full cooked line echoes nothing more
        close(view);
        echoed_while_cooked = 0;
        r.pty.send(frame);
        for (int i = 0; i < 100 && echoed_while_cooked == 0; ++i) poll(nullptr, 0, 10);
        EXPECT_GT(echoed_while_cooked, 0);
        poll(nullptr, 0, 100);
        auto t = r.start();
        std::int64_t until = monotonic_ns() + 20'000'000'000;
        while (!holds_open(t->pid(), r.pty.slave_path()) && monotonic_ns() < until)
            poll(nullptr, 0, 1);
        counting = true;
        writing = true;
        int seen = statuses;
        while (statuses == seen && monotonic_ns() < until) poll(nullptr, 0, 20);
        EXPECT_GT(statuses, seen) << t->err();
        EXPECT_EQ(end(*t), 0) << t->err();
        poll(nullptr, 0, 300);  // the controller goes on sending after the terminal let go
        writing = false;
        poll(nullptr, 0, 50);
        counting = false;
        termios after{};
        view = open(r.pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(view, 0);
        tcgetattr(view, &after);
        close(view);
        EXPECT_EQ(after.c_lflag & (ECHO | ECHONL | ECHOCTL), 0u);
        EXPECT_EQ(after.c_lflag & ICANON, cooked.c_lflag & ICANON);
        EXPECT_EQ(after.c_iflag, cooked.c_iflag);
        EXPECT_EQ(after.c_oflag, cooked.c_oflag);
    }
    done = true;
    writer.join();
    reader.join();
    EXPECT_EQ(strays, 0);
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

namespace {

std::string lock_text(long pid) {
    char text[24];
    std::snprintf(text, sizeof text, "%10ld\n", pid);
    return text;
}

// The lock file of a port in dir, as serial programs name it.
std::string lock_for(const std::string& dir, const std::string& port) {
    std::string name =
        port.rfind("/dev/", 0) == 0 ? port.substr(5) : port.substr(port.rfind('/') + 1);
    std::replace(name.begin(), name.end(), '/', '_');
    return dir + "/LCK.." + name;
}

// The terminal as an ordinary user (nobody) when the test runs as root, on a line it may use.
void as_ordinary_user(TerminalRun& r) {
    if (geteuid() != 0) return;
    chmod(r.dir.path().c_str(), 0777);
    chown(r.pty.slave_path().c_str(), 65534, 65534);
    r.argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
              terminal_binary()};
}

}  // namespace

// The port's UUCP lock file, in a folder anyone may write (/run/lock is one): a live holder keeps
// the terminal off the port until it lets go, and is named; whatever else stands there (a dead
// program's lock, garbage, pids no program can have or that wrap round past 2^32, a FIFO, a
// link) is stale and taken over, without hanging and without touching what a link points at;
// a stale lock of another user that cannot be removed is said in one line and keeps nobody off
// the line. The terminal's own lock holds its pid as ten characters and a newline and goes at
// exit, and a lock directory it cannot write leaves the flock alone.
TEST(TerminalLine, TheUucpLockFileIsTakenAndHonoured) {
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    enum class Kind { none, text, fifo, link };
    struct Case {
        const char* name;
        Kind kind;
        std::string text;
        bool lock_dir;
        bool kept_off;
        bool ordinary_user;  // the lock stays another user's, in a sticky folder
    };
    const Case cases[] = {
        {"a live holder", Kind::text, lock_text(getpid()), true, true, false},
        {"a dead holder", Kind::text, lock_text(dead), true, false, false},
        {"garbage", Kind::text, "who knows\n", true, false, false},
        {"pid 0", Kind::text, lock_text(0), true, false, false},
        {"pid 1", Kind::text, lock_text(1), true, false, false},
        {"a negative pid", Kind::text, lock_text(-5), true, false, false},
        {"a pid that wraps to 1", Kind::text, lock_text(4294967297L), true, false, false},
        {"a pid that wraps to 0", Kind::text, lock_text(4294967296L), true, false, false},
        {"a pid beyond the range", Kind::text, lock_text(99999999L), true, false, false},
        {"a FIFO", Kind::fifo, "", true, false, false},
        {"a link", Kind::link, "", true, false, false},
        {"no lock", Kind::none, "", true, false, false},
        {"a lock directory that cannot be written", Kind::none, "", false, false, false},
        {"another user's stale lock", Kind::text, "garbage", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ordinary_user && geteuid() != 0) continue;  // no other user to plant it
        TerminalRun r;
        ASSERT_TRUE(r.pty.ok());
        std::string dir = r.dir.file("lock");
        if (c.lock_dir) {
            fs::create_directory(dir);
            chmod(dir.c_str(), 01777);
        }
        r.env["R47CLCD_LOCK_DIR"] = dir;
        std::string lock = lock_for(dir, r.pty.slave_path());
        std::string target = r.dir.file("precious");
        write_text(target, "keep me\n");
        if (c.kind == Kind::text) write_text(lock, c.text);
        if (c.kind == Kind::fifo) {
            ASSERT_EQ(mkfifo(lock.c_str(), 0666), 0);
        }
        if (c.kind == Kind::link) {
            ASSERT_EQ(symlink(target.c_str(), lock.c_str()), 0);
        }
        if (c.ordinary_user) as_ordinary_user(r);
        auto t = r.start();
        if (c.kept_off) {
            EXPECT_TRUE(await_status_pair(r.pty, 3000).empty());
            EXPECT_NE(t->err().find("in use by another program (pid " + std::to_string(getpid())),
                      std::string::npos)
                << t->err();
            unlink(lock.c_str());  // the other program lets go
        }
        EXPECT_FALSE(await_status_pair(r.pty, 20000).empty()) << t->err();
        if (c.ordinary_user) {
            EXPECT_EQ(read_text(lock), c.text);
            EXPECT_NE(t->err().find("the lock file " + lock +
                                    " of root names no running program but cannot be removed"),
                      std::string::npos)
                << t->err();
        } else if (c.lock_dir) {
            EXPECT_EQ(read_text(lock), lock_text(t->pid()));
        }
        EXPECT_EQ(end(*t), 0) << t->err();
        EXPECT_EQ(read_text(target), "keep me\n");
        EXPECT_EQ(fs::exists(lock), c.ordinary_user);
    }
}

// A port given by a stable name (a udev link such as /dev/r47) is locked under that name as well
// as the device's, so a program that locks only the name it was given sees it held, and a lock
// under the link's name keeps the terminal off, naming its holder.
TEST(TerminalLine, APortGivenAsALinkIsLockedUnderBothNames) {
    TerminalRun r;
    ASSERT_TRUE(r.pty.ok());
    std::string dir = r.dir.file("lock");
    fs::create_directory(dir);
    std::string name = r.dir.file("r47");
    ASSERT_EQ(symlink(r.pty.slave_path().c_str(), name.c_str()), 0);
    r.env["R47CLCD_LOCK_DIR"] = dir;
    r.env["R47CLCD_COM1"] = name;
    std::string by_name = dir + "/LCK..r47";
    std::string by_device = lock_for(dir, r.pty.slave_path());
    write_text(by_name, lock_text(getpid()));
    auto t = r.start();
    EXPECT_TRUE(await_status_pair(r.pty, 3000).empty());
    EXPECT_NE(t->err().find("in use by another program (pid " + std::to_string(getpid())),
              std::string::npos)
        << t->err();
    EXPECT_FALSE(fs::exists(by_device));
    unlink(by_name.c_str());
    EXPECT_FALSE(await_status_pair(r.pty, 20000).empty()) << t->err();
    EXPECT_EQ(read_text(by_name), lock_text(t->pid()));
    EXPECT_EQ(read_text(by_device), lock_text(t->pid()));
    EXPECT_EQ(end(*t), 0) << t->err();
    EXPECT_FALSE(fs::exists(by_name));
    EXPECT_FALSE(fs::exists(by_device));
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
