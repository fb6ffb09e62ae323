// The real terminal and its watcher processes: a watcher that is killed, crashes, spins, grows
// or hangs is said in one line and started again with a growing back-off, while the panel keeps
// its pace; the terminal's end does not wait for a hung watcher. The misbehaving watcher stands
// in for r47clcd-watch beside a copy of the terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "host/scripted/fields.h"
#include "host/terminal_process.h"
#include "host/x_display.h"

namespace r47::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<pid_t> children_of(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> out;
    pid_t c;
    while (f >> c) out.push_back(c);
    return out;
}

bool process_alive(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Status pairs (0x0F, status) the terminal sent over ms.
int status_pairs_over(PtyPair& pty, int ms) {
    Bytes got;
    const std::int64_t until = monotonic_ns() + std::int64_t{ms} * 1'000'000;
    while (monotonic_ns() < until) {
        Bytes more = pty.receive(256, 100);
        got.insert(got.end(), more.begin(), more.end());
    }
    int pairs = 0;
    for (std::size_t i = 0; i + 1 < got.size(); i += 2)
        if (got[i] == 0x0F) ++pairs;
    return pairs;
}

class Watchers : public ::testing::Test {
  protected:
    void SetUp() override {
#ifndef R47_HAVE_MQTT
        GTEST_SKIP() << "this build has no plant publisher, the watcher these tests start";
#endif
        ASSERT_TRUE(pty.ok());
    }

    // The terminal from a folder of its own, with the misbehaving watcher as its helper (or the
    // real one), asked to publish to a port where nothing listens.
    void start(const std::string& mode, bool real_watcher = false,
               const std::string& display = "") {
        namespace fs = std::filesystem;
        const std::string bin = dir.file("bin-" + mode + (display.empty() ? "" : "-x"));
        fs::create_directory(bin);
        fs::copy_file(terminal_binary(), bin + "/r47clcd");
        fs::copy_file(real_watcher ? R47_BINARY_DIR "/r47clcd-watch" : R47_MISBEHAVING_WATCHER,
                      bin + "/r47clcd-watch");
        auto env = terminal_env(pty.slave_path(), display);
        env["R47CLCD_MQTT"] = "127.0.0.1:1";
        env["R47_TEST_WATCHER"] = mode;
        terminal = std::make_unique<ChildProcess>(std::vector<std::string>{bin + "/r47clcd"}, env,
                                                  dir.path(), "terminal");
        ASSERT_FALSE(await_status_pair(pty, 20000).empty()) << terminal->err();
    }
    bool await_err(const std::string& what, int count, int timeout_ms) {
        const std::int64_t until = monotonic_ns() + std::int64_t{timeout_ms} * 1'000'000;
        while (monotonic_ns() < until) {
            if (count_of(terminal->err(), what) >= count) return true;
            pty.receive(4096, 50);
        }
        return false;
    }
    pid_t watcher_pid(int timeout_ms = 5000) {
        const std::int64_t until = monotonic_ns() + std::int64_t{timeout_ms} * 1'000'000;
        while (monotonic_ns() < until) {
            auto c = children_of(terminal->pid());
            if (!c.empty()) return c.front();
            pty.receive(4096, 50);
        }
        return -1;
    }

    TempDir dir;
    PtyPair pty;
    std::unique_ptr<ChildProcess> terminal;
};

}  // namespace

TEST_F(Watchers, AKilledWatcherIsSaidOnceAndStartedAgain) {
    start("", true);
    const pid_t first = watcher_pid();
    ASSERT_GT(first, 0) << terminal->err();
    kill(first, SIGKILL);
    ASSERT_TRUE(await_err("plant publisher: was killed by SIGKILL; starting again in 1 s", 1, 5000))
        << terminal->err();
    const pid_t second = watcher_pid();
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    // The panel never noticed: a status pair every 3 s.
    EXPECT_GE(status_pairs_over(pty, 6500), 2);
    EXPECT_EQ(count_of(terminal->err(), "plant publisher:"), 1) << terminal->err();
    terminal->signal(SIGTERM);
    EXPECT_EQ(terminal->wait_exit(10000), 0);
    EXPECT_FALSE(process_alive(second));
}

TEST_F(Watchers, ACrashingSpinningOrGrowingWatcherIsRestartedWithAGrowingBackOff) {
    struct Case {
        const char* mode;
        const char* line;
    };
    const Case cases[] = {
        {"crash", "plant publisher: "},
        {"spin", "% of a core); killed"},
        {"grow", "MB); killed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        terminal.reset();
        start(c.mode);
        // A report makes the crashing one crash.
        host::Image image{};
        std::string error;
        ASSERT_TRUE(host::apply_fields(image, "screen_number 26", error)) << error;
        pty.send(host::build_frame(image, 'U'));
        ASSERT_TRUE(await_err("; starting again in 1 s", 1, 15000)) << terminal->err();
        ASSERT_TRUE(await_err("; starting again in 2 s", 1, 20000)) << terminal->err();
        EXPECT_GE(count_of(terminal->err(), c.line), 2) << terminal->err();
        EXPECT_GE(status_pairs_over(pty, 6500), 2) << "the panel lost its pace";
        EXPECT_TRUE(terminal->running());
        terminal->signal(SIGTERM);
        EXPECT_EQ(terminal->wait_exit(10000), 0);
    }
}

TEST_F(Watchers, AHungWatcherIsKilledAndDoesNotHoldTheEnd) {
    std::string missing;
    const bool with_x = XDisplay::tools_present(missing);
    std::unique_ptr<XDisplay> x;
    if (with_x) x = std::make_unique<XDisplay>();
    // Ended by SIGTERM, and (with a display) by the operator's Esc.
    for (const bool by_esc : {false, true}) {
        if (by_esc && (!x || x->name().empty())) {
            std::printf("Esc not tried: %s\n",
                        missing.empty() ? "Xvfb did not start" : missing.c_str());
            continue;
        }
        SCOPED_TRACE(by_esc ? "Esc" : "SIGTERM");
        terminal.reset();
        start("hang", false, by_esc ? x->name() : "");
        host::Image image{};
        std::string error;
        ASSERT_TRUE(host::apply_fields(image, "screen_number 26", error)) << error;
        pty.send(host::build_frame(image, 'U'));
        ASSERT_TRUE(await_err(
            "plant publisher: no heartbeat for 5 s; killed; starting again in 1 s", 1, 15000))
            << terminal->err();
        EXPECT_GE(status_pairs_over(pty, 3500), 1);
        // Hung again (the report comes again at its start); the end does not wait for it.
        const pid_t hung = watcher_pid();
        ASSERT_GT(hung, 0);
        pty.receive(4096, 1000);
        unsigned long window = 0;
        if (by_esc) {
            window = x->find_window("r47clcd", 10000);
            ASSERT_NE(window, 0u);
            ASSERT_TRUE(x->focus(window, 10000));
        }
        const std::int64_t t0 = monotonic_ns();
        if (by_esc)
            x->run("xdotool key Escape");
        else
            terminal->signal(SIGTERM);
        EXPECT_EQ(terminal->wait_exit(10000), 0) << terminal->err();
        std::printf("%s to exit with a hung watcher: %.2f s\n", by_esc ? "Esc" : "SIGTERM",
                    (monotonic_ns() - t0) / 1e9);
        EXPECT_FALSE(process_alive(hung));
    }
}

}  // namespace r47::test
