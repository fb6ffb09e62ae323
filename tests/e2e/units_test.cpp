// The systemd units the packages install, the settings file both read and the helpers they run,
// as this build makes them: systemd accepts the units (only the install paths pointed at this
// tree) and rates their sandbox, the desktop service stays away while the kiosk runs, the kiosk
// passes the terminal's exit status through the compositor (which drops it) and runs its
// terminal out of reach of a plain kill, the desktop service waits for a display that is there,
// and the README shows the kiosk's set-up as it ships.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/plant_broker.h"
#include "host/pty_pair.h"
#include "host/terminal_process.h"

namespace r47::test {
namespace {

// The units and helpers as this build generated them, and where they name the installed
// programs (R47_UNIT_BINDIR, R47_UNIT_HELPERDIR: this build's install paths).
const std::string packaging = std::string(R47_BINARY_DIR) + "/packaging";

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

std::string sh_quoted(const std::string& s) {
    return "'" + s + "'";
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

// A unit or helper of this build with the installed programs it names taken from this tree.
std::string from_this_tree(const std::string& name) {
    std::string text = read_text(packaging + "/" + name);
    replace_all(text, R47_UNIT_BINDIR "/r47clcd", R47_BINARY_DIR "/r47clcd");
    replace_all(text, R47_UNIT_HELPERDIR "/", packaging + "/");
    return text;
}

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
        {"r47clcd-kiosk-prompt@.service", "r47clcd-kiosk-prompt@tty1.service", "--system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verify_as);
        TempDir dir;
        ASSERT_FALSE(dir.path().empty());
        // Only the install locations change: the commands must exist for systemd to accept them.
        std::string text = from_this_tree(c.file);
        write_text(dir.file(c.file), text);
        mkdir(dir.file("runtime").c_str(), 0700);
        Ran r = run("XDG_RUNTIME_DIR=" + sh_quoted(dir.file("runtime")) +
                    " systemd-analyze verify --man=no " + c.mode + " " +
                    sh_quoted(dir.file(c.verify_as)));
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
    for (const char* key : {"Restart", "RestartSec", "RestartPreventExitStatus"}) {
        EXPECT_EQ(values(kiosk, key), values(desktop, key)) << key;
        EXPECT_EQ(values(kiosk, key).size(), 1u) << key;
    }
    // The kiosk's terminal runs in the login session's scope, out of the service manager's
    // hearing: no READY, no watchdog there (a watchdog nobody can feed would end it every time).
    EXPECT_EQ(values(kiosk, "Type"), std::vector<std::string>{"simple"});
    EXPECT_TRUE(values(kiosk, "WatchdogSec").empty());
    EXPECT_EQ(values(desktop, "Type"), std::vector<std::string>{"notify"});
    // The kiosk restarts its compositor's failure too, a bounded number of times, and then
    // (and after every end that is not restarted) gives the console its prompt back, never at
    // the expense of a queued restart or a shutdown.
    EXPECT_EQ(values(desktop, "RestartForceExitStatus"), std::vector<std::string>{"4"});
    EXPECT_EQ(values(kiosk, "RestartForceExitStatus"), std::vector<std::string>{"4 5"});
    EXPECT_EQ(values(kiosk, "StartLimitBurst"), std::vector<std::string>{"5"});
    for (const char* key : {"OnSuccess", "OnFailure"})
        EXPECT_EQ(values(kiosk, key), std::vector<std::string>{"r47clcd-kiosk-prompt@%i.service"})
            << key;
    for (const char* key : {"OnSuccessJobMode", "OnFailureJobMode"})
        EXPECT_EQ(values(kiosk, key), std::vector<std::string>{"fail"}) << key;
    // Nothing but the main process under the PAM session: one logind session per start, and
    // no stop hook that starts the getty behind a restart's back.
    for (const char* key : {"ExecStartPre", "ExecStartPost", "ExecStop", "ExecStopPost"})
        EXPECT_TRUE(values(kiosk, key).empty()) << key;
    EXPECT_EQ(values(kiosk, "KillMode"), std::vector<std::string>{"mixed"});
}

// Both units read the one settings file, the desktop service the user's own after it; the file
// lists every variable the terminal knows (as --help names them), each commented out.
TEST(Units, OneSettingsFileForBothUnitsWithEveryVariableCommentedOut) {
    const std::string settings = R47_UNIT_SETTINGS;
    EXPECT_EQ(values(read_text(packaging + "/r47clcd-kiosk@.service"), "EnvironmentFile"),
              std::vector<std::string>{"-" + settings});
    EXPECT_EQ(values(read_text(packaging + "/r47clcd.service"), "EnvironmentFile"),
              (std::vector<std::string>{"-" + settings, "-%h/.config/r47clcd/environment"}));
    const std::string conf = read_text(packaging + "/r47clcd.conf");
    Ran help = run(sh_quoted(R47_BINARY_DIR "/r47clcd") + " --help");
    ASSERT_EQ(help.status, 0);
    std::set<std::string> known;
    for (std::size_t at = 0; (at = help.output.find("R47CLCD_", at)) != std::string::npos;) {
        std::size_t end =
            help.output.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_", at);
        known.insert(help.output.substr(at, end - at));
        at = end;
    }
    EXPECT_GT(known.size(), 10u);
    for (const std::string& v : known)
        EXPECT_NE(conf.find("\n#" + v + "="), std::string::npos)
            << v << " is not in the settings file";
    std::istringstream in(conf);
    for (std::string line; std::getline(in, line);)
        EXPECT_TRUE(line.empty() || line[0] == '#') << "set as installed: " << line;
}

// The README shows the kiosk's set-up script as it ships (the package's /etc paths), and the
// kiosk package's notes are the README's kiosk section.
TEST(Units, TheReadmeShowsTheKioskSetupAsItShips) {
    const std::string readme = read_text(R47_SOURCE_DIR "/README.md");
    std::string script = read_text(R47_SOURCE_DIR "/packaging/kiosk-setup.in");
    replace_all(script, "@R47_SETTINGS@", "/etc/r47clcd/r47clcd.conf");
    ASSERT_FALSE(script.empty());
    std::string shown;  // the README's block, its list indent taken off
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);)
        shown += (line.empty() ? "" : "   " + line) + "\n";
    EXPECT_NE(readme.find("   ```sh\n" + shown + "   ```\n"), std::string::npos)
        << "the README's kiosk-setup block differs from packaging/kiosk-setup.in";
    const std::string notes = read_text(packaging + "/README.Debian");
    std::size_t from = readme.find("<!-- kiosk -->"), to = readme.find("<!-- /kiosk -->");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    from += std::string("<!-- kiosk -->").size();
    EXPECT_NE(notes.find(readme.substr(from, to - from)), std::string::npos);
    EXPECT_EQ(readme.find("adduser operator"), std::string::npos);
}

// What systemd-analyze makes of the sandboxes, read from the unit files alone: a looser unit
// than today's fails here (the figures are in the README).
TEST(Units, TheSandboxesRateAsTheReadmeSays) {
    ASSERT_EQ(run("command -v systemd-analyze").status, 0) << "systemd-analyze is not installed";
    struct Case {
        const char* file;
        const char* as;
        const char* mode;
        const char* threshold;
    };
    // --threshold counts in tenths.
    for (const Case& c :
         {Case{"r47clcd-kiosk@.service", "r47clcd-kiosk@tty1.service", "", "3.5"},
          Case{"r47clcd-kiosk-prompt@.service", "r47clcd-kiosk-prompt@tty1.service", "", "1.1"},
          Case{"r47clcd.service", "r47clcd.service", "--user", "8.0"}}) {
        std::string tenths = c.threshold;
        tenths.erase(tenths.find('.'), 1);
        SCOPED_TRACE(c.file);
        TempDir dir;
        write_text(dir.file(c.as), from_this_tree(c.file));
        mkdir(dir.file("runtime").c_str(), 0700);
        Ran r = run("XDG_RUNTIME_DIR=" + sh_quoted(dir.file("runtime")) +
                    " systemd-analyze security --offline=true --no-pager " + c.mode +
                    " --threshold=" + tenths + " " + sh_quoted(dir.file(c.as)));
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(
            r.output.find(std::string("Overall exposure level for ") + c.as + ": " + c.threshold),
            std::string::npos)
            << r.output;
    }
}

// The prompt after the kiosk, with a stand-in systemctl: the service manager runs it between a
// fault and its restart, and at a restart's stop, too, and a getty started then would end the
// panel that is coming back; only a kiosk that is down for good gives up its console.
TEST(Units, TheKioskGivesUpItsConsoleOnlyWhenItIsDownForGood) {
    struct Case {
        const char* state;  // the kiosk's ActiveState
        const char* jobs;   // systemctl list-jobs for it
        bool getty;
        const char* system = "running";
    };
    const Case cases[] = {
        {"inactive", "", false, "stopping"},  // the kiosk's stop at a shutdown
        {"inactive", "", true},               // Esc, or a stop
        {"failed", "", true},                 // a setting that cannot work, or the restarts used up
        {"activating", "", false},            // waiting to restart after a fault
        {"active", "", false},                // already restarted
        {"inactive", "42 r47clcd-kiosk@tty1.service start waiting", false},  // systemctl restart
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " / " + c.jobs);
        TempDir dir;
        ASSERT_FALSE(dir.path().empty());
        mkdir(dir.file("bin").c_str(), 0755);
        write_text(dir.file("bin/systemctl"),
                   "#!/bin/sh\n"
                   "case \"$*\" in\n"
                   "'show --property=ActiveState --value r47clcd-kiosk@tty1.service') echo " +
                       std::string(c.state) +
                       " ;;\n"
                       "'list-jobs --no-legend r47clcd-kiosk@tty1.service') echo '" +
                       c.jobs +
                       "' ;;\n"
                       "is-system-running) echo " +
                       c.system +
                       " ;;\n"
                       "*) echo \"$*\" >>" +
                       sh_quoted(dir.file("asked")) +
                       " ;;\n"
                       "esac\n",
                   true);
        Ran r = run("PATH=" + sh_quoted(dir.file("bin")) + ":/usr/bin:/bin " +
                    sh_quoted(packaging + "/kiosk-prompt") + " tty1");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(read_text(dir.file("asked")),
                  c.getty ? "--no-block --job-mode=fail start getty@tty1.service\n" : "");
    }
}

// kiosk-session under a stand-in compositor that runs its client the way cage does (the command
// after "--", the compositor's own status 0 whatever the client did), with the terminal's path
// swapped for a stand-in terminal, and a stand-in `id` for the user the unit runs it as.
TEST(Units, KioskSessionEndsWithTheTerminalsStatus) {
    struct Case {
        const char* terminal;    // body of the stand-in terminal
        const char* compositor;  // how the stand-in compositor ends
        int status;
        const char* says;  // on standard error; "": nothing; nullptr: not looked at
        const char* uid = "1000";
    };
    const Case cases[] = {
        {"exit 0", "run", 0, ""},      // Esc
        {"exit 4", "run", 4, ""},      // the display went away
        {"exit 255", "run", 255, ""},  // the settings file could not be written
        {"kill -SEGV $$", "run", 139, nullptr},
        // A plain kill does not reach the terminal: it ignores SIGTERM, SIGINT and SIGHUP.
        {"kill -TERM $$; kill -INT $$; kill -HUP $$; exit 7", "run", 7, ""},
        // The compositor failing has a code of its own, which the unit restarts (never 1).
        {"exit 0", "fail", 5, "the compositor ended (status 1)"},
        {"exit 0", "skip", 4, "the compositor ended (status 0)"},
        // No User= in the unit: not run as root.
        {"exit 0", "run", 1, "no panel user: set User=", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.terminal) + ", compositor: " + c.compositor);
        TempDir dir;
        ASSERT_FALSE(dir.path().empty());
        mkdir(dir.file("bin").c_str(), 0755);
        mkdir(dir.file("runtime").c_str(), 0700);
        write_text(dir.file("terminal"), std::string("#!/bin/sh\n") + c.terminal + "\n", true);
        write_text(dir.file("bin/id"), std::string("#!/bin/sh\necho ") + c.uid + "\n", true);
        write_text(dir.file("bin/cage"),
                   "#!/bin/sh\n"
                   "case " +
                       std::string(c.compositor) +
                       " in fail) exit 1 ;; skip) exit 0 ;; esac\n"
                       "while [ \"$1\" != -- ]; do shift; done; shift\n"
                       "cmd=$1 flag=$2 script=$3 name=$4; shift 4\n"
                       "[ \"$1\" = " R47_UNIT_BINDIR
                       "/r47clcd ] || exit 99\n"
                       "shift; \"$cmd\" \"$flag\" \"$script\" \"$name\" " +
                       sh_quoted(dir.file("terminal")) +
                       " \"$@\"\n"
                       "exit 0\n",
                   true);
        Ran r = run("PATH=" + sh_quoted(dir.file("bin")) + ":/usr/bin:/bin RUNTIME_DIRECTORY=" +
                    sh_quoted(dir.file("runtime")) + " " + sh_quoted(packaging + "/kiosk-session"));
        EXPECT_EQ(r.status, c.status) << r.output;
        if (c.says && *c.says) {
            EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        } else if (c.says) {
            EXPECT_EQ(r.output, "");
        }
    }
}

// The installed kiosk chain as the unit runs it: the unit's ExecStart (kiosk-session) with the
// unit's environment and the settings file read as systemd reads it, as an unprivileged user,
// under the real compositor (headless) with the real terminal. The panel shows, the settings
// file's MQTT line reaches a broker on the loopback address, a plain kill leaves the panel up,
// a kill -KILL is a fault the unit restarts on, and the unit's stop (SIGTERM to its main
// process) ends everything in order, settings written, with 0.
class KioskChain {
  public:
    KioskChain(const passwd* user, int broker_port) : user_(user) {
        for (const char* sub : {"", "/run", "/work"}) {
            const std::string path = dir_.path() + sub;
            if (*sub) mkdir(path.c_str(), 0700);
            ok_ = ok_ && chown(path.c_str(), user->pw_uid, user->pw_gid) == 0;
        }
        ok_ = ok_ && pty_.ok() && chown(pty_.slave_path().c_str(), user->pw_uid, user->pw_gid) == 0;
        write_text(dir_.file("kiosk-session"), from_this_tree("kiosk-session"), true);
        // The settings file as installed, with three of its lines set as an integrator would.
        std::string conf = read_text(packaging + "/r47clcd.conf");
        replace_all(conf, "#R47CLCD_COM1=/dev/ttyS0", "R47CLCD_COM1=" + pty_.slave_path());
        replace_all(conf, "#R47CLCD_MQTT=broker.plant:8883",
                    "R47CLCD_MQTT=127.0.0.1:" + std::to_string(broker_port));
        replace_all(conf, "#R47CLCD_MQTT_TOPIC=plant/hall3/grinder7",
                    "R47CLCD_MQTT_TOPIC=r47kiosk/chain");
        write_text(dir_.file("r47clcd.conf"), conf);
        // The environment as the unit makes it: its Environment= lines, then its settings file.
        const std::string unit = read_text(packaging + "/r47clcd-kiosk@.service");
        std::string env;
        for (const std::string& line : values(unit, "Environment")) env += " " + line;
        EXPECT_EQ(values(unit, "EnvironmentFile"),
                  std::vector<std::string>{"-" + std::string(R47_UNIT_SETTINGS)});
        std::istringstream in(conf);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#') env += " " + sh_quoted(line);
        EXPECT_EQ(values(unit, "ExecStart"),
                  std::vector<std::string>{R47_UNIT_HELPERDIR "/kiosk-session"});
        // What the test adds: a headless output, the run's own port locks, the sanitizers'
        // leak check off (as for every run of the real binary).
        const char* asan = std::getenv("ASAN_OPTIONS");
        // Two outputs: on one, the headless back end scans a window that covers the output
        // straight out, past the compositing that screenshots read.
        env +=
            " WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=2 WLR_LIBINPUT_NO_DEVICES=1"
            " R47CLCD_LOCK_DIR=" +
            sh_quoted(test_lock_dir()) + " ASAN_OPTIONS=" +
            sh_quoted(std::string(asan != nullptr && *asan != '\0' ? asan + std::string(":") : "") +
                      "detect_leaks=0");
        // setpriv changes the user and execs, so the signals the test sends (as the unit's stop
        // would) reach kiosk-session itself.
        command_ =
            "cd " + sh_quoted(dir_.file("work")) +
            " && exec setpriv --reuid=" + std::to_string(user->pw_uid) +
            " --regid=" + std::to_string(user->pw_gid) +
            " --clear-groups env -i PATH=/usr/bin:/bin HOME=" + sh_quoted(dir_.file("work")) +
            " RUNTIME_DIRECTORY=" + sh_quoted(dir_.file("run")) + env + " " +
            sh_quoted(dir_.file("kiosk-session"));
    }
    ~KioskChain() {
        if (session_) session_->signal(SIGKILL);
        if (terminal_ > 0) kill(terminal_, SIGKILL);
    }
    bool ok() const { return ok_; }
    PtyPair& pty() { return pty_; }

    void start() {
        session_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/bin/sh", "-c", command_},
            std::map<std::string, std::string>{}, dir_.path(), "kiosk");
    }
    // The terminal's pid, as kiosk-session wrote it down.
    pid_t terminal() {
        for (int i = 0; i < 200 && terminal_ <= 0; ++i) {
            terminal_ = std::atoi(read_text(dir_.file("run/terminal-pid")).c_str());
            if (terminal_ <= 0) pause_ms(100);
        }
        return terminal_;
    }
    ChildProcess& session() { return *session_; }
    std::string file(const std::string& name) const { return read_text(dir_.file(name)); }

    // The compositor's picture, as grim reads it through the socket in the unit's runtime folder.
    std::vector<std::uint32_t> screenshot(int& w, int& h) const {
        return parse_ppm(
            capture("setpriv --reuid=" + std::to_string(user_->pw_uid) +
                    " --regid=" + std::to_string(user_->pw_gid) +
                    " --clear-groups env XDG_RUNTIME_DIR=" + sh_quoted(dir_.file("run")) +
                    " WAYLAND_DISPLAY=wayland-0 timeout 20 grim -t ppm - 2>/dev/null"),
            w, h);
    }

  private:
    const passwd* user_;
    TempDir dir_;
    PtyPair pty_;
    bool ok_ = true;
    std::string command_;
    std::unique_ptr<ChildProcess> session_;
    pid_t terminal_ = -1;
};

TEST(Units, TheKioskChainAsTheUnitRunsIt) {
#ifndef R47_HAVE_MQTT
    GTEST_SKIP() << "this build has no plant publisher";
#endif
    if (geteuid() != 0) GTEST_SKIP() << "running the kiosk as another user needs root";
    for (const char* tool : {"cage", "Xwayland", "grim", "setpriv"})
        ASSERT_TRUE(on_path(tool)) << tool << " is not installed";
    if (!Broker::present()) GTEST_SKIP() << "mosquitto is not installed";
    const passwd* user = getpwnam("nobody");
    ASSERT_NE(user, nullptr);
    if (run("runuser -u nobody -- test -x " + sh_quoted(R47_BINARY_DIR "/r47clcd")).status != 0)
        GTEST_SKIP() << "the build tree is not open to other users";
    Broker broker;
    ASSERT_TRUE(broker.start());
    BrokerWatch watch(broker.port(), "r47kiosk/chain/#");

    {
        KioskChain k(user, broker.port());
        ASSERT_TRUE(k.ok());
        k.start();
        ASSERT_FALSE(await_status_pair(k.pty(), 30000).empty()) << k.session().err();
        EXPECT_TRUE(watch.wait_for("r47kiosk/chain/online", "1", 20000)) << k.session().err();
        // The panel full screen on the compositor's output: the picture is the panel's, not
        // black (the test keeps it for a look: kiosk-chain.ppm in the build folder).
        int w = 0, h = 0;
        std::vector<std::uint32_t> shot;
        std::size_t lit = 0;
        for (int attempt = 0; attempt < 40 && lit * 10 < shot.size() + 1; ++attempt) {
            shot = k.screenshot(w, h);
            lit = static_cast<std::size_t>(
                std::count_if(shot.begin(), shot.end(), [](std::uint32_t p) { return p != 0; }));
            if (lit * 10 < shot.size() + 1) pause_ms(250);
        }
        ASSERT_FALSE(shot.empty()) << "grim read no picture from the compositor";
        EXPECT_GT(lit * 10, shot.size()) << "the compositor's output is mostly black";
        {
            std::ofstream out(R47_BINARY_DIR "/kiosk-chain.ppm", std::ios::binary);
            out << "P6\n" << w << " " << h << "\n255\n";
            for (std::uint32_t p : shot)
                out << static_cast<char>(p >> 16) << static_cast<char>(p >> 8)
                    << static_cast<char>(p);
        }
        // A plain kill: the panel stays up, the terminal keeps talking.
        const pid_t terminal = k.terminal();
        ASSERT_GT(terminal, 0);
        kill(terminal, SIGTERM);
        kill(terminal, SIGINT);
        kill(terminal, SIGHUP);
        pause_ms(1000);
        EXPECT_EQ(kill(terminal, 0), 0) << "a plain kill ended the kiosk's terminal";
        EXPECT_FALSE(await_status_pair(k.pty(), 5000).empty());
        // A kill -KILL: a fault, which the unit restarts on.
        kill(terminal, SIGKILL);
        EXPECT_EQ(k.session().wait_exit(15000), 137) << k.session().err();
        EXPECT_EQ(k.file("work/R47CLCD.CFG"), "") << k.session().err();
    }
    {
        // The unit's stop: SIGTERM to kiosk-session alone (KillMode=mixed).
        KioskChain k(user, broker.port());
        ASSERT_TRUE(k.ok());
        k.start();
        ASSERT_FALSE(await_status_pair(k.pty(), 30000).empty()) << k.session().err();
        ASSERT_GT(k.terminal(), 0);
        pause_ms(500);
        k.session().signal(SIGTERM);
        EXPECT_EQ(k.session().wait_exit(15000), 0) << k.session().err();
        EXPECT_EQ(k.file("work/R47CLCD.CFG").size(), 1u) << "no settings written";
        EXPECT_NE(kill(k.terminal(), 0), 0) << "the terminal outlived the stop";
    }
}

// `cmake --install` puts everything under the prefix it is given and nowhere else, and the units
// and helpers it installs name the programs and the settings file where the build's own prefix
// puts them (here /usr/local, staged under DESTDIR as a package build stages it).
TEST(Units, AnInstallStaysUnderItsPrefixAndItsUnitsNameWhatItInstalled) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    Ran r = run("cmake --install " + sh_quoted(R47_BINARY_DIR) + " --prefix " +
                sh_quoted(dir.file("prefix")));
    ASSERT_EQ(r.status, 0) << r.output;
    std::istringstream manifest(read_text(R47_BINARY_DIR "/install_manifest.txt"));
    int files = 0;
    for (std::string f; std::getline(manifest, f); ++files)
        EXPECT_EQ(f.rfind(dir.file("prefix") + "/", 0), 0u) << f << " is outside the prefix";
    EXPECT_GT(files, 10);

    r = run("DESTDIR=" + sh_quoted(dir.file("stage")) + " cmake --install " +
            sh_quoted(R47_BINARY_DIR));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string staged = dir.file("stage");
    const std::string prefix =
        std::string(R47_UNIT_BINDIR).substr(0, std::string(R47_UNIT_BINDIR).rfind('/'));
    int named = 0;
    for (const char* unit :
         {"/lib/systemd/system/r47clcd-kiosk@.service", "/lib/systemd/user/r47clcd.service"}) {
        const std::string text = read_text(staged + prefix + unit);
        ASSERT_FALSE(text.empty()) << unit << " is not installed under " << prefix;
        for (const char* key : {"ExecStart", "ExecStartPre", "EnvironmentFile"})
            for (std::string v : values(text, key)) {
                v = v.substr(v.find_first_not_of("-+@!:"));
                if (v.rfind(prefix + "/", 0) != 0 && v.rfind("/etc/", 0) != 0) continue;
                v = v.substr(0, v.find(' '));
                ++named;
                EXPECT_EQ(access((staged + v).c_str(), F_OK), 0) << unit << " names " << v;
            }
    }
    EXPECT_GE(named, 5);
    EXPECT_NE(
        read_text(staged + R47_UNIT_HELPERDIR "/kiosk-session").find(R47_UNIT_BINDIR "/r47clcd"),
        std::string::npos);
    EXPECT_EQ(access((staged + R47_UNIT_BINDIR "/r47clcd").c_str(), X_OK), 0);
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
        {"LANG=C\n", "", false},                                   // no session yet
        {"WAYLAND_DISPLAY=wayland-7\n", "", false},                // a compositor that is gone
        {"WAYLAND_DISPLAY=wayland-7\n", "wayland-7", true},        //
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
            later = "(sleep 1; printf %s " + sh_quoted(c.environment) + " >" +
                    sh_quoted(environment) + "; : >" + sh_quoted(socket) + ") & ";
        } else {
            write_text(environment, c.environment);
            if (*c.socket) write_text(socket, "");
        }
        write_text(dir.file("bin/systemctl"),
                   "#!/bin/sh\n[ \"$*\" = '--user show-environment' ] || exit 1\ncat " +
                       sh_quoted(environment) + "\n",
                   true);
        Ran r = run(later + "PATH=" + sh_quoted(dir.file("bin")) +
                    ":/usr/bin:/bin XDG_RUNTIME_DIR=" + sh_quoted(dir.file("runtime")) +
                    (c.returns ? " timeout 5 " : " timeout 2 ") +
                    sh_quoted(packaging + "/wait-display"));
        EXPECT_EQ(r.status, c.returns ? 0 : 124) << r.output;
        if (!c.returns || c.late) {
            EXPECT_NE(r.output.find("waiting for the desktop session's display"), std::string::npos)
                << r.output;
        }
    }
}

}  // namespace
}  // namespace r47::test
