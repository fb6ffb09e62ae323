// The systemd units the package installs and the two helpers they run: systemd accepts the
// units as they are shipped (only the install paths pointed at this tree), the desktop service
// stays away while the kiosk runs, the kiosk passes the terminal's exit status through the
// compositor (which drops it), and the desktop service waits for a display that is there.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/pty_pair.h"

namespace r47::test {
namespace {

const std::string packaging = std::string(R47_SOURCE_DIR) + "/packaging";

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const std::string& path, const std::string& text, bool executable = false) {
    std::ofstream(path) << text;
    if (executable) chmod(path.c_str(), 0755);
}

// Exit status of a shell command, and what it printed on both streams.
struct Ran {
    int status;
    std::string output;
};
Ran run(const std::string& command) {
    Ran r{-1, ""};
    FILE* p = popen(("(" + command + ") 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) r.output += buf;
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The values of one key in a unit file, in order.
std::vector<std::string> values(const std::string& unit_text, const std::string& key) {
    std::vector<std::string> out;
    std::istringstream in(unit_text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0) out.push_back(line.substr(key.size() + 1));
    return out;
}

TEST(Units, SystemdAcceptsBothUnitsWithoutAWord) {
    ASSERT_EQ(run("command -v systemd-analyze").status, 0) << "systemd-analyze is not installed";
    struct Case {
        const char* file;
        const char* verify_as;  // the name systemd is asked about
        const char* mode;
    };
    const Case cases[] = {
        {"r47clcd.service", "r47clcd.service", "--user"},
        {"r47clcd-kiosk@.service", "r47clcd-kiosk@tty1.service", "--system"},
        {"r47clcd-kiosk@.service", "r47clcd-kiosk@tty7.service", "--system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verify_as);
        TempDir dir;
        ASSERT_FALSE(dir.path().empty());
        // Only the install locations change: the commands must exist for systemd to accept them.
        std::string text = read_text(packaging + "/" + c.file);
        for (auto [from, to] : {std::pair<std::string, std::string>{"/usr/bin/r47clcd",
                                                                    R47_BINARY_DIR "/r47clcd"},
                                {"/usr/libexec/r47clcd/", packaging + "/"}})
            for (std::size_t at; (at = text.find(from)) != std::string::npos;)
                text.replace(at, from.size(), to);
        write_text(dir.file(c.file), text);
        mkdir(dir.file("runtime").c_str(), 0700);
        Ran r = run("XDG_RUNTIME_DIR=" + quoted(dir.file("runtime")) +
                    " systemd-analyze verify --man=no " + c.mode + " " +
                    quoted(dir.file(c.verify_as)));
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "") << "systemd reads the unit with complaints";
    }
}

TEST(Units, TheDesktopServiceStaysAwayWhileTheKioskRunsAndBothRestartAlike) {
    const std::string kiosk = read_text(packaging + "/r47clcd-kiosk@.service");
    const std::string desktop = read_text(packaging + "/r47clcd.service");
    ASSERT_EQ(values(kiosk, "RuntimeDirectory"), std::vector<std::string>{"r47clcd-kiosk/%i"});
    EXPECT_EQ(values(desktop, "ConditionPathExistsGlob"),
              std::vector<std::string>{"!/run/r47clcd-kiosk/*"});
    for (const char* key :
         {"Restart", "RestartSec", "RestartPreventExitStatus", "RestartForceExitStatus"}) {
        EXPECT_EQ(values(kiosk, key), values(desktop, key)) << key;
        EXPECT_EQ(values(kiosk, key).size(), 1u) << key;
    }
}

// kiosk-session under a stand-in compositor that runs its client the way cage does (the command
// after "--", the compositor's own status 0 whatever the client did), with the terminal's path
// swapped for a stand-in terminal.
TEST(Units, KioskSessionEndsWithTheTerminalsStatus) {
    struct Case {
        const char* terminal;    // body of the stand-in terminal
        const char* compositor;  // how the stand-in compositor ends
        int status;
        const char* says;  // on standard error; "": nothing; nullptr: not looked at
    };
    const Case cases[] = {
        {"exit 0", "run", 0, ""},       // Esc
        {"exit 4", "run", 4, ""},       // the display went away
        {"exit 255", "run", 255, ""},   // the settings file could not be written
        {"kill -SEGV $$", "run", 139, nullptr},
        {"exit 0", "fail", 1, "the compositor ended (status 1)"},
        {"exit 0", "skip", 4, "the compositor ended (status 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.terminal) + ", compositor: " + c.compositor);
        TempDir dir;
        ASSERT_FALSE(dir.path().empty());
        mkdir(dir.file("bin").c_str(), 0755);
        mkdir(dir.file("runtime").c_str(), 0700);
        write_text(dir.file("terminal"), std::string("#!/bin/sh\n") + c.terminal + "\n", true);
        write_text(dir.file("bin/cage"),
                   "#!/bin/sh\n"
                   "case " + std::string(c.compositor) + " in fail) exit 1 ;; skip) exit 0 ;; esac\n"
                   "while [ \"$1\" != -- ]; do shift; done; shift\n"
                   "cmd=$1 flag=$2 script=$3 name=$4; shift 4\n"
                   "[ \"$1\" = /usr/bin/r47clcd ] || exit 99\n"
                   "shift; \"$cmd\" \"$flag\" \"$script\" \"$name\" " + quoted(dir.file("terminal")) +
                       " \"$@\"\n"
                   "exit 0\n",
                   true);
        Ran r = run("PATH=" + quoted(dir.file("bin")) + ":/usr/bin:/bin RUNTIME_DIRECTORY=" +
                    quoted(dir.file("runtime")) + " " + quoted(packaging + "/kiosk-session"));
        EXPECT_EQ(r.status, c.status) << r.output;
        if (c.says && *c.says) {
            EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        } else if (c.says) {
            EXPECT_EQ(r.output, "");
        }
    }
}

// The same under the real compositor (headless) and the real terminal, as an unprivileged user
// the way the kiosk's login runs it: a kill is a fault the unit restarts on, SIGTERM an orderly
// end that leaves the settings file behind and is not restarted.
TEST(Units, KioskSessionUnderTheRealCompositor) {
    if (geteuid() != 0) GTEST_SKIP() << "running the kiosk as another user needs root";
    ASSERT_EQ(run("command -v cage").status, 0) << "cage is not installed";
    const passwd* user = getpwnam("nobody");
    ASSERT_NE(user, nullptr);
    const std::string terminal = R47_BINARY_DIR "/r47clcd";
    if (run("runuser -u nobody -- test -x " + quoted(terminal)).status != 0)
        GTEST_SKIP() << "the build tree is not open to other users";
    struct Case {
        const char* signal;
        int status;
        bool settings_written;
    };
    for (const Case& c : {Case{"KILL", 137, false}, Case{"TERM", 0, true}}) {
        SCOPED_TRACE(c.signal);
        TempDir dir;
        ASSERT_FALSE(dir.path().empty());
        for (const char* sub : {"", "/run", "/xdg", "/work"}) {
            const std::string path = dir.path() + sub;
            if (*sub) mkdir(path.c_str(), 0700);
            ASSERT_EQ(chown(path.c_str(), user->pw_uid, user->pw_gid), 0) << path;
        }
        std::string session = read_text(packaging + "/kiosk-session");
        session.replace(session.find("/usr/bin/r47clcd"), 16, terminal);
        write_text(dir.file("kiosk-session"), session, true);
        // As the other tests that run the real binary: sanitizers on, leak detection off (the
        // window system's libraries, loaded and unloaded at run time, keep what they allocated).
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string sanitizer =
            std::string(asan != nullptr && *asan != '\0' ? asan + std::string(":") : "") +
            "detect_leaks=0";
        // The terminal is found among the session's own descendants: other programs of the same
        // name on this machine are left alone.
        const std::string script =
            "cd " + quoted(dir.file("work")) + " && runuser -u nobody -- env -i PATH=/usr/bin:/bin"
            " HOME=" + quoted(dir.path()) + " XDG_RUNTIME_DIR=" + quoted(dir.file("xdg")) +
            " RUNTIME_DIRECTORY=" + quoted(dir.file("run")) +
            " WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman"
            " R47CLCD_COM1=" + quoted(dir.file("no-port")) + " ASAN_OPTIONS=" + quoted(sanitizer) +
            " " +
            quoted(dir.file("kiosk-session")) + " >/dev/null 2>&1 & top=$!\n"
            "below() { for c in $(pgrep -P \"$1\"); do echo \"$c\"; below \"$c\"; done; }\n"
            "found=; n=0\n"
            "while [ -z \"$found\" ] && [ $n -lt 100 ]; do\n"
            "  sleep 0.2; n=$((n + 1))\n"
            "  for p in $(below $top); do\n"
            "    [ \"$(cat /proc/$p/comm 2>/dev/null)\" = r47clcd ] && found=$p\n"
            "  done\n"
            "done\n"
            "[ -n \"$found\" ] || { kill $top; echo 'no terminal came up'; exit 99; }\n"
            "sleep 1; kill -" + std::string(c.signal) + " $found; wait $top\n";
        Ran r = run(script);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_EQ(access(dir.file("work/R47CLCD.CFG").c_str(), F_OK) == 0, c.settings_written);
    }
}

// wait-display reads the user manager's environment through systemctl, here a stand-in that
// prints a file; it returns once that names a display whose socket is there.
TEST(Units, WaitDisplayReturnsOnceTheSessionsDisplayIsThere) {
    // An X display number with no server, for the stale-DISPLAY case.
    int free_x = 7300;
    while (access(("/tmp/.X11-unix/X" + std::to_string(free_x)).c_str(), F_OK) == 0) ++free_x;
    struct Case {
        std::string environment;  // what the user manager holds
        const char* socket;       // made in XDG_RUNTIME_DIR, or ""
        bool returns;
        bool late = false;  // the session comes a second after the wait began
    };
    const Case cases[] = {
        {"LANG=C\n", "", false},                             // no session yet
        {"WAYLAND_DISPLAY=wayland-7\n", "", false},          // a compositor that is gone
        {"WAYLAND_DISPLAY=wayland-7\n", "wayland-7", true},  //
        {"DISPLAY=:" + std::to_string(free_x) + "\n", "", false},  // an X server that ended
        {"DISPLAY=:" + std::to_string(free_x) + ".0\nWAYLAND_DISPLAY=w\n", "w", true},
        {"DISPLAY=panel-host:0\n", "", true},  // remote: the terminal reports it if unreachable
        {"WAYLAND_DISPLAY=wayland-8\n", "wayland-8", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        TempDir dir;
        ASSERT_FALSE(dir.path().empty());
        mkdir(dir.file("bin").c_str(), 0755);
        mkdir(dir.file("runtime").c_str(), 0700);
        const std::string environment = dir.file("environment"),
                          socket = dir.file(std::string("runtime/") + c.socket);
        std::string later;
        if (c.late) {
            write_text(environment, "LANG=C\n");
            later = "(sleep 1; printf %s " + quoted(c.environment) + " >" + quoted(environment) +
                    "; : >" + quoted(socket) + ") & ";
        } else {
            write_text(environment, c.environment);
            if (*c.socket) write_text(socket, "");
        }
        write_text(dir.file("bin/systemctl"),
                   "#!/bin/sh\n[ \"$*\" = '--user show-environment' ] || exit 1\ncat " +
                       quoted(environment) + "\n",
                   true);
        Ran r = run(later + "PATH=" + quoted(dir.file("bin")) + ":/usr/bin:/bin XDG_RUNTIME_DIR=" +
                    quoted(dir.file("runtime")) + (c.returns ? " timeout 5 " : " timeout 2 ") +
                    quoted(packaging + "/wait-display"));
        EXPECT_EQ(r.status, c.returns ? 0 : 124) << r.output;
        if (!c.returns || c.late) {
            EXPECT_NE(r.output.find("waiting for the desktop session's display"),
                      std::string::npos)
                << r.output;
        }
    }
}

}  // namespace
}  // namespace r47::test
