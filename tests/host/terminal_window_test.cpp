// The real terminal in a window on a private X server, worked with a keyboard and a mouse as an
// operator would, with the test as the controller on a pty.
#include <gtest/gtest.h>

#include "app/program.h"
#include "gfx/panel_geometry.h"
#include "host/pty_pair.h"
#include "host/scripted/scripted_host.h"
#include "host/terminal_on_display.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace r47::test {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Picture = std::vector<std::uint32_t>;

struct Region {
    int x, y, w, h;
};
constexpr Region region(const gfx::panel_geometry::Box& b) {
    return {b.x, b.y, b.w, b.h};
}
constexpr Region f2_button = region(gfx::panel_geometry::button(1));
constexpr Region f3_button = region(gfx::panel_geometry::button(2));

Picture cut(const Picture& page, int width, Region r) {
    Picture out;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            out.push_back(page[static_cast<std::size_t>(y) * width + x]);
    return out;
}

// What the program itself puts on its visible page for a button released and held, from the
// same code on the scripted host: the window must show exactly that.
struct Expected {
    Picture released;
    Picture pressed;
};

Expected expected_button(std::uint8_t make, Region r, const TempDir& dir) {
    Expected e;
    host::ScriptedHost h;
    platform::machine_reset(h);
    app::power_on();
    auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const char* argv[] = {"r47clcd"};
    int code = 0;
    if (app::start(1, argv, code) != app::Started::running) return e;
    Picture page(640 * 480);
    bool busy = false;
    auto settle = [&] {
        for (int i = 0; i < 20; ++i) app::run_pass(busy);
        platform::vga().render_rgb(page.data());
    };
    settle();
    e.released = cut(page, 640, r);
    h.scan_code(make);
    settle();
    e.pressed = cut(page, 640, r);
    h.scan_code(static_cast<std::uint8_t>(make | 0x80));
    settle();
    app::shutdown();
    std::filesystem::current_path(old);
    return e;
}

class TerminalWindow : public TerminalOnDisplay {
  protected:
    void SetUp() override {
        TerminalOnDisplay::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Keys only once the terminal talks: its hooks are in place by then.
        start_terminal();
        if (HasFatalFailure()) return;
        stream = first;
        // The start-up releases and any resent status pairs are not the keys under test.
        while (!next_key_message(300).empty()) {
        }
        find_window();
    }

    // Grabs the window until region r shows want (the window presents on its next pass).
    bool shows(Region r, const Picture& want, int timeout_ms) {
        std::int64_t until = monotonic_ns() + std::int64_t{timeout_ms} * 1'000'000;
        do {
            int w = 0, h = 0;
            Picture page = x->grab(window, w, h);
            if (w == 640 && h == 480 && cut(page, w, r) == want) return true;
            timespec pause{0, 100'000'000};
            nanosleep(&pause, nullptr);
        } while (monotonic_ns() < until);
        return false;
    }

    // The next key message, skipping the status pairs the terminal resends on its own. Every
    // message is a pair, so the stream stays in step as long as whole pairs are taken.
    Bytes next_key_message(int timeout_ms = 5000) {
        std::int64_t until = monotonic_ns() + std::int64_t{timeout_ms} * 1'000'000;
        for (;;) {
            while (stream.size() >= 2) {
                Bytes pair(stream.begin(), stream.begin() + 2);
                stream.erase(stream.begin(), stream.begin() + 2);
                if (pair[0] != 0x0F) return pair;
            }
            if (monotonic_ns() >= until) return {};
            Bytes more = pty.receive(1, 200);
            stream.insert(stream.end(), more.begin(), more.end());
        }
    }

    Bytes stream;  // what the terminal sent and the test has not looked at yet
};

}  // namespace

TEST_F(TerminalWindow, F2HeldShowsThePressedButtonAndReleasedTheReleasedOne) {
    int w = 0, h = 0;
    x->grab(window, w, h);
    EXPECT_EQ(w, 640);  // R47CLCD_SCALE=1
    EXPECT_EQ(h, 480);
    TempDir scratch;
    Expected f2 = expected_button(0x3C, f2_button, scratch);
    ASSERT_FALSE(f2.released.empty());
    ASSERT_NE(f2.released, f2.pressed);

    EXPECT_TRUE(shows(f2_button, f2.released, 5000));
    x->run("xdotool keydown F2");
    EXPECT_EQ(next_key_message(), (Bytes{0x6C, 0x03}));
    EXPECT_TRUE(shows(f2_button, f2.pressed, 5000)) << "the held F2 does not show pressed";
    x->run("xdotool keyup F2");
    EXPECT_EQ(next_key_message(), (Bytes{0x4C, 0x03}));
    EXPECT_TRUE(shows(f2_button, f2.released, 5000)) << "the released F2 still shows pressed";

    // The same button held with the mouse, as on a panel PC without a keyboard.
    x->run("xdotool mousemove --window " + std::to_string(window) + " 390 210 mousedown 1");
    EXPECT_EQ(next_key_message(), (Bytes{0x6C, 0x03}));
    x->run("xdotool mouseup 1");
    EXPECT_EQ(next_key_message(), (Bytes{0x4C, 0x03}));
}

TEST_F(TerminalWindow, LosingTheFocusReleasesAHeldKey) {
    TempDir scratch;
    Expected f3 = expected_button(0x3D, f3_button, scratch);
    x->run("xdotool keydown F3");
    EXPECT_EQ(next_key_message(), (Bytes{0x6C, 0x02}));
    EXPECT_TRUE(shows(f3_button, f3.pressed, 5000));

    // The key is still down on the keyboard, but the window no longer has it. (With the focus on
    // the root, X gives keys to the window under the pointer: the pointer goes elsewhere first,
    // or the held key's autorepeat would land in the terminal again.)
    x->run("xdotool mousemove 1010 10");
    x->run("xdotool windowfocus --sync " + std::to_string(x->root_window()));
    EXPECT_EQ(next_key_message(), (Bytes{0x4C, 0x02}));
    EXPECT_TRUE(shows(f3_button, f3.released, 5000));
    x->run("xdotool keyup F3");
    EXPECT_EQ(next_key_message(1500), Bytes{});  // its late release goes nowhere
}

TEST_F(TerminalWindow, ClosingTheWindowEndsLikeEscAndKeepsTheSelector) {
#ifndef R47_HAVE_XLIB_TYPES
    GTEST_SKIP() << "no Xlib header to ask the window to close with";
#endif
    // A tap on the right half of the dial turns the knob one step.
    x->run("xdotool mousemove --window " + std::to_string(window) + " 580 250 click 1");
    timespec pause{0, 500'000'000};
    nanosleep(&pause, nullptr);
    ASSERT_TRUE(x->close_window(window));
    EXPECT_EQ(terminal->wait_exit(15000), 0) << terminal->err();
    EXPECT_EQ(read_text(dir.file("R47CLCD.CFG")), std::string(1, '\x01'));
}

// The X server ends under the terminal, or someone kills its window (xkill cuts the
// connection): it ends in order, the tty given back, the settings written and the capture
// complete, with the code that tells a service to start it again.
TEST(TerminalWindowLost, DisplayGoingAwayGivesTheLineBackAndEnds) {
    std::string missing;
    if (!XDisplay::tools_present(missing)) GTEST_SKIP() << missing << " is not installed";
    if (!on_path("xkill")) GTEST_SKIP() << "xkill is not installed";
    for (bool server_ends : {true, false}) {
        SCOPED_TRACE(server_ends ? "the X server ends" : "the window is killed");
        XDisplay x;
        ASSERT_FALSE(x.name().empty());
        TempDir dir;
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        termios before{};
        int view = open_cooked_view(pty.slave_path(), before);
        ASSERT_GE(view, 0);

        auto env = terminal_env(pty.slave_path(), x.name());
        env["R47CLCD_CAPTURE"] = dir.file("session.cap");
        ChildProcess t({terminal_binary()}, env, dir.path(), "terminal");
        ASSERT_FALSE(await_status_pair(pty, 20000).empty()) << t.err();
        if (server_ends) {
            x.stop();
        } else {
            unsigned long window = x.find_window("r47clcd", 10000);
            ASSERT_NE(window, 0u);
            x.run("xkill -id " + std::to_string(window));
        }
        EXPECT_EQ(t.wait_exit(15000), 4) << t.err();
        EXPECT_NE(t.err().find("the display went away"), std::string::npos) << t.err();
        EXPECT_EQ(read_text(dir.file("R47CLCD.CFG")), std::string(1, '\0'));
        std::string cap = read_text(dir.file("session.cap"));
        EXPECT_EQ(cap.rfind("r47capture 1\n", 0), 0u) << cap.substr(0, 80);
        EXPECT_EQ(cap.back(), '\n');  // the last line written whole
        termios after{};
        tcgetattr(view, &after);
        EXPECT_EQ(after.c_lflag, without_echo(before.c_lflag));
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        close(view);
    }
}

// With no scale given the window takes the largest whole scale that fits the desktop, and every
// pixel of the page becomes a square of that many pixels.
class TerminalWindowScale : public TerminalOnDisplay {
  protected:
    std::string screen() const override { return "1400x1100x24"; }  // 2 x 640 x 480, not 3
};

TEST_F(TerminalWindowScale, DefaultIsTheLargestWholeScaleThatFits) {
    start_terminal({{"R47CLCD_SCALE", ""}});
    find_window(false);

    TempDir scratch;
    Picture want = expected_button(0x3C, f2_button, scratch).released;
    ASSERT_FALSE(want.empty());
    bool same = false;
    int w = 0, h = 0;
    for (int attempt = 0; attempt < 50 && !same; ++attempt) {
        Picture page = x->grab(window, w, h);
        if (w != 1280 || h != 960) continue;
        same = true;
        for (int y = 0; y < f2_button.h * 2 && same; ++y)
            for (int xx = 0; xx < f2_button.w * 2 && same; ++xx)
                same = page[static_cast<std::size_t>(f2_button.y * 2 + y) * w + f2_button.x * 2 +
                            xx] == want[static_cast<std::size_t>(y / 2) * f2_button.w + xx / 2];
    }
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 960);
    EXPECT_TRUE(same) << "the F2 button is not the page's, doubled";

    // The pointer lands on the page's own coordinates: (390, 210) on F2 is (780, 420) here.
    x->run("xdotool mousemove --window " + std::to_string(window) + " 780 420 mousedown 1");
    bool pressed = await_pair(pty, 0x6C, 0x03, 5000);
    EXPECT_TRUE(pressed) << "a press on the doubled F2 button sent no F2 press";
    x->run("xdotool mouseup 1");
    terminal->signal(SIGTERM);
    EXPECT_EQ(terminal->wait_exit(15000), 0);
}

// The X server killed while the terminal is ending, as when a kiosk's compositor ends with it:
// 40 times 1 to 3.5 ms after SIGTERM (where a Release build takes its window down) and 40 times
// 1 to 100 ms after (where this build's sanitizers put it). Every time the terminal ends, with 0
// or with the display-gone 4 and never with anything else, leaving the line free for the next
// terminal (no exclusive mode, no lock file).
TEST(TerminalWindowLost, TheDisplayGoingDuringTheEndNeverHangsIt) {
    std::string missing;
    if (!XDisplay::tools_present(missing)) GTEST_SKIP() << missing << " is not installed";
    std::map<int, int> codes;
    constexpr int tries = 80;
    for (int i = 0; i < tries; ++i) {
        double delay_ms = i < 40 ? 1.0 + 2.5 * i / 39 : 1.0 + 99.0 * (i - 40) / 39;
        SCOPED_TRACE("killed " + std::to_string(delay_ms) + " ms after SIGTERM");
        XDisplay x;
        ASSERT_FALSE(x.name().empty());
        TempDir dir;
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        auto env = terminal_env(pty.slave_path(), x.name());
        ChildProcess t({terminal_binary()}, env, dir.path(), "terminal");
        ASSERT_FALSE(await_status_pair(pty, 20000, 50).empty()) << t.err();
        t.signal(SIGTERM);
        timespec pause{0, static_cast<long>(delay_ms * 1e6)};
        nanosleep(&pause, nullptr);
        kill(x.pid(), SIGKILL);
        x.stop();
        int code = t.wait_exit(20000);
        ++codes[code];
        EXPECT_TRUE(code == 0 || code == 4) << code << "\n" << t.err();
        if (code == -1) t.signal(SIGKILL);
        int view = open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(view, 0) << "the line was kept";
        if (view >= 0) close(view);
        std::string lock = test_lock_dir() + "/LCK.." + pty.slave_path().substr(5);
        std::replace(lock.begin() + static_cast<long>(test_lock_dir().size()) + 1, lock.end(), '/',
                     '_');
        EXPECT_NE(access(lock.c_str(), F_OK), 0) << "the lock was kept";
    }
    for (const auto& [code, n] : codes) std::printf("exit %d: %d of %d\n", code, n, tries);
}

}  // namespace r47::test
