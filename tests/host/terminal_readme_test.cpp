// The README's troubleshooting table against what the shipped terminal really prints: each
// message it quotes is brought about here (a missing device, a file that is no tty, a port
// another program holds, a capture at its limit, no display, a display that goes away, a bad
// argument, a device the user may not open) and must match a line the terminal wrote. In a
// quoted message "…" stands for any text, a device path for any path and ":0" for any display.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "host/pty_pair.h"
#include "host/terminal_process.h"
#include "host/x_display.h"

namespace r47::test {

namespace {

// The backticked messages of the first column of the troubleshooting table.
std::vector<std::string> quoted_messages() {
    std::ifstream readme(R47_SOURCE_DIR "/README.md");
    std::vector<std::string> out;
    std::string line;
    bool in_section = false;
    while (std::getline(readme, line)) {
        if (line.rfind("## ", 0) == 0) in_section = line == "## Troubleshooting";
        if (!in_section || line.rfind("| ", 0) != 0) continue;
        // The first cell: up to the first '|' that is not written "\|".
        std::string cell;
        for (std::size_t i = 2; i < line.size() && line[i] != '|'; ++i) {
            if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') ++i;
            cell += line[i];
        }
        for (std::size_t at = cell.find('`'); at != std::string::npos;) {
            std::size_t end = cell.find('`', at + 1);
            if (end == std::string::npos) break;
            out.push_back(cell.substr(at + 1, end - at - 1));
            at = cell.find('`', end + 1);
        }
    }
    return out;
}

// A quoted message as a pattern for a whole line.
std::regex pattern_of(const std::string& quoted) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    static const std::regex wildcard("…|/dev/[^ ,)]+|:0\\b");
    std::string p;
    auto put_literal = [&](const std::string& s) { p += std::regex_replace(s, special, R"(\$&)"); };
    std::size_t last = 0;
    for (std::sregex_iterator it(quoted.begin(), quoted.end(), wildcard), end; it != end; ++it) {
        put_literal(quoted.substr(last, static_cast<std::size_t>(it->position()) - last));
        std::string w = it->str();
        p += w == "…" ? ".*" : w == ":0" ? ":[0-9]+" : "[^ ,)]+";
        last = static_cast<std::size_t>(it->position() + it->length());
    }
    put_literal(quoted.substr(last));
    return std::regex(p);
}

// The lines of standard error, without the program's name in front.
void add_lines(const std::string& err, std::vector<std::string>& lines) {
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("r47clcd: ", 0) == 0) line.erase(0, 9);
        if (!line.empty() && line != "\r") lines.push_back(line);
    }
}

bool wait_for(const ChildProcess& t, const std::string& text, int timeout_ms) {
    std::int64_t until = monotonic_ns() + std::int64_t{timeout_ms} * 1'000'000;
    while (t.err().find(text) == std::string::npos) {
        if (monotonic_ns() >= until) return false;
        timespec pause{0, 50'000'000};
        nanosleep(&pause, nullptr);
    }
    return true;
}

// The messages this machine cannot bring about: a driver that refuses the line's settings, a
// full disk, an X server that accepts and never answers (10 s), a display with no pixel format.
const std::set<std::string> not_brought_about = {
    "COM1 (…): the line settings were refused: …; the line is raw at the device's own settings",
    "R47CLCD_CAPTURE (…): cannot write: No space left on device; not recording from here",
    "COM1 (…): the device did not take 115200 baud 8E1 …",
    "no display for the panel window (the X display :0 did not answer within 10 s)",
    "the display cannot show the panel (…); the window stays dark",
    // Another user's stale lock in a sticky folder, a capture's reader that stops, a settings
    // link another user could have planted: the line, capture and files tests make those.
    "COM1 (…): the lock file /run/lock/LCK..ttyUSB0 of uucp names no running program but cannot "
    "be removed (Operation not permitted); the port is taken without it",
    "R47CLCD_CAPTURE (…): the file does not keep up (a reader that stopped, a slow disk); dropping "
    "what it cannot take, counted in the file",
    "R47CLCD.CFG: a link that another user or a folder others may write could have put there; left "
    "as it is, the selector not saved",
};

}  // namespace

TEST(TroubleshootingTable, QuotesTheLinesTheTerminalPrints) {
    std::string missing;
    if (!XDisplay::tools_present(missing)) GTEST_SKIP() << missing << " is not installed";
    std::vector<std::string> quoted = quoted_messages();
    ASSERT_GE(quoted.size(), 15u) << "the table was not found in the README";
    std::vector<std::string> lines;
    std::set<std::string> may_be_missing = not_brought_about;

    {
        // A healthy start full screen at 1280x800 on a port another program holds, which it
        // then lets go; a capture with a tiny limit; then the X server ends.
        XDisplay x("1280x800x24");
        ASSERT_FALSE(x.name().empty());
        TempDir dir;
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        int holder = open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
        auto env = terminal_env(pty.slave_path(), x.name());
        env["R47CLCD_FULLSCREEN"] = "1";
        env["R47CLCD_SCALE"] = "";
        env["R47CLCD_CAPTURE"] = dir.file("session.cap");
        env["R47CLCD_CAPTURE_LIMIT"] = "100";
        ChildProcess t({terminal_binary()}, env, dir.path(), "terminal");
        EXPECT_TRUE(wait_for(t, "in use by another program", 20000)) << t.err();
        close(holder);
        EXPECT_FALSE(await_status_pair(pty, 20000).empty()) << t.err();
        EXPECT_TRUE(wait_for(t, "open, the link resumes", 5000)) << t.err();
        EXPECT_TRUE(wait_for(t, "reached its size limit", 5000)) << t.err();
        x.stop();
        EXPECT_EQ(t.wait_exit(15000), 4) << t.err();
        add_lines(t.err(), lines);
    }
    {
        // No device under the name; a file that is no tty; no display at all; a display that
        // is not there; a bad argument.
        TempDir dir;
        int runs = 0;
        // A capture asked for under a link, which the terminal will not write through.
        std::filesystem::create_symlink(dir.file("elsewhere"), dir.file("capture-link"));
        struct Run {
            std::string com1;
            const char* display;
            std::vector<std::string> args;
            int code;  // -1: runs until stopped
        };
        for (const Run& r :
             {Run{dir.file("no-such-port"), nullptr, {}, -1}, Run{"/dev/null", nullptr, {}, -1},
              Run{"/dev/null", "", {}, 3}, Run{"/dev/null", ":65000", {}, 3},
              Run{"/dev/null", nullptr, {"3"}, 1}}) {
            auto env = terminal_env(r.com1, "");
            if (runs == 0) env["R47CLCD_CAPTURE"] = dir.file("capture-link");
            if (r.display != nullptr) {
                env["SDL_VIDEODRIVER"] = "";
                env["DISPLAY"] = r.display;
            }
            std::vector<std::string> argv{terminal_binary()};
            argv.insert(argv.end(), r.args.begin(), r.args.end());
            ChildProcess t(argv, env, dir.path(), "terminal-" + std::to_string(runs++));
            if (r.code < 0) {
                EXPECT_TRUE(wait_for(t, "trying again every second", 15000)) << t.err();
                t.signal(SIGTERM);
                EXPECT_EQ(t.wait_exit(15000), 0) << t.err();
            } else {
                EXPECT_EQ(t.wait_exit(15000), r.code) << t.err();
            }
            add_lines(t.err(), lines);
        }
    }
    {
        // A device the operator's user may not open, in a group to join and in root's group:
        // the terminal run as nobody, where this test may make it so.
        const group* dialout = getgrnam("dialout");
        if (geteuid() != 0 || dialout == nullptr || !on_path("setpriv")) {
            may_be_missing.insert(
                "COM1 (/dev/ttyUSB0): permission denied; the device belongs to group dialout: "
                "join it (usermod -aG dialout <user>) and log in again");
            may_be_missing.insert(
                "COM1 (/dev/ttyUSB0): permission denied; the device belongs to root: give it to "
                "a group of its own with a udev rule (see the README, Permissions)");
        } else {
            TempDir dir;
            chmod(dir.path().c_str(), 0777);
            for (gid_t group : {dialout->gr_gid, gid_t{0}}) {
                std::string device = dir.file("port-of-group-" + std::to_string(group));
                std::fclose(std::fopen(device.c_str(), "w"));
                ASSERT_EQ(chown(device.c_str(), 0, group), 0);
                chmod(device.c_str(), 0660);
                ChildProcess t({"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup",
                                "--clear-groups", terminal_binary()},
                               terminal_env(device, ""), dir.path(),
                               "terminal-" + std::to_string(group));
                EXPECT_TRUE(wait_for(t, "permission denied", 15000)) << t.err();
                t.signal(SIGTERM);
                EXPECT_EQ(t.wait_exit(15000), 0) << t.err();
                add_lines(t.err(), lines);
            }
        }
    }

    for (const std::string& q : quoted) {
        std::regex p = pattern_of(q);
        bool seen = std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& l) { return std::regex_match(l, p); });
        if (!seen && may_be_missing.count(q) == 0) {
            std::string all;
            for (const auto& l : lines) all += "  " + l + "\n";
            ADD_FAILURE() << "the README quotes \"" << q
                          << "\", which the terminal did not print:\n"
                          << all;
        }
    }
}

}  // namespace r47::test
