// The real terminal on the screens a panel meets: a bare X server full screen, colour depths
// from 8 to 30 bits, a display that goes away or never answers, and the quit signals during the
// start.
#include <gtest/gtest.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "app/program.h"
#include "gfx/panel_geometry.h"
#include "host/panel_page.h"
#include "host/pty_pair.h"
#include "host/scripted/scripted_host.h"
#include "host/terminal_process.h"
#include "host/window/page_scaler.h"
#include "host/x_display.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace r47::test {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Picture = std::vector<std::uint32_t>;

// The soft-key column and the dial: the part of the panel no message or blink changes.
constexpr host::PageRect keys_and_dial{368, 120, 600, 360};

// Whether the window shows the page through layout l (every window pixel of the region the
// colour of its page pixel, within tolerance per channel for screens of few bits).
bool window_shows(const Picture& got, int width, const host::PageLayout& l, const Picture& page,
                  host::PageRect r, int tolerance, std::string& why) {
    for (int wy = l.y_edge(r.y0); wy < l.y_edge(r.y1); ++wy) {
        for (int wx = l.x_edge(r.x0); wx < l.x_edge(r.x1); ++wx) {
            std::uint32_t want = page[static_cast<std::size_t>(l.page_y(wy)) * 640 + l.page_x(wx)];
            std::uint32_t have = got[static_cast<std::size_t>(wy) * width + wx];
            for (int shift : {16, 8, 0}) {
                int a = static_cast<int>((want >> shift) & 0xFF);
                int b = static_cast<int>((have >> shift) & 0xFF);
                if (std::abs(a - b) > tolerance) {
                    char text[96];
                    std::snprintf(text, sizeof text, "window (%d, %d): %06X, page: %06X", wx, wy,
                                  have, want);
                    why = text;
                    return false;
                }
            }
        }
    }
    return true;
}

struct Started {
    std::unique_ptr<ChildProcess> terminal;
    unsigned long window = 0;
};

Started start_terminal(const XDisplay& x, PtyPair& pty, const TempDir& dir,
                       const std::map<std::string, std::string>& extra) {
    auto env = terminal_env(pty.slave_path(), x.name());
    for (const auto& [k, v] : extra) env[k] = v;
    Started s;
    s.terminal = std::make_unique<ChildProcess>(std::vector<std::string>{terminal_binary()}, env,
                                                dir.path(), "terminal");
    if (await_status_pair(pty, 20000).empty()) return s;
    s.window = x.find_window("r47clcd", 10000);
    return s;
}

bool x_tools(std::string& missing) {
    return XDisplay::tools_present(missing);
}

// Presses at a window position with the mouse and says whether the terminal sent the key
// (its code on the line: F1 0, F4 1, F3 2, F2 3) down.
bool click_sends(const XDisplay& x, unsigned long window, PtyPair& pty, int wx, int wy,
                 std::uint8_t key) {
    x.run("xdotool mousemove --window " + std::to_string(window) + " " + std::to_string(wx) + " " +
          std::to_string(wy) + " mousedown 1");
    bool pressed = await_pair(pty, 0x6C, key, 5000);
    x.run("xdotool mouseup 1");
    return pressed;
}
bool click_sends_f2(const XDisplay& x, unsigned long window, PtyPair& pty, int wx, int wy) {
    return click_sends(x, window, pty, wx, wy, 0x03);
}

// Grabs the window until it shows the page's region r through layout l, black in its corners.
bool shows_through(const XDisplay& x, unsigned long window, const host::PageLayout& l,
                   const Picture& page, host::PageRect r, std::string& why) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        int gw = 0, gh = 0;
        Picture got = x.grab(window, gw, gh);
        if (gw == l.window_w() && gh == l.window_h() && window_shows(got, gw, l, page, r, 0, why) &&
            got[0] == 0 && got[static_cast<std::size_t>(gw) * gh - 1] == 0)
            return true;
        timespec pause{0, 100'000'000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

// The window's geometry as the X server has it: x, y, width, height.
std::array<int, 4> geometry(const XDisplay& x, unsigned long window) {
    std::string out = x.run("xwininfo -id " + std::to_string(window));
    auto field = [&](const char* name) {
        std::size_t at = out.find(name);
        return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + std::strlen(name));
    };
    return {field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"),
            field("Height:")};
}

}  // namespace

// On a bare X server (no window manager, as an xinit kiosk has it) full screen covers the
// screen, the page is as large as fits at 4:3, and a click lands on the button under it.
TEST(TerminalScreens, FullScreenOnABareServerCoversItAtTheFitScale) {
    std::string missing;
    if (!x_tools(missing)) GTEST_SKIP() << missing << " is not installed";
    Picture page = settled_page();
    for (auto [w, h] : {std::pair{1280, 800}, std::pair{1024, 768}}) {
        std::string size = std::to_string(w) + "x" + std::to_string(h);
        SCOPED_TRACE(size);
        XDisplay x(size + "x24");
        ASSERT_FALSE(x.name().empty());
        TempDir dir;
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        Started t =
            start_terminal(x, pty, dir, {{"R47CLCD_FULLSCREEN", "1"}, {"R47CLCD_SCALE", ""}});
        ASSERT_NE(t.window, 0u) << t.terminal->err();
        EXPECT_EQ(geometry(x, t.window), (std::array<int, 4>{0, 0, w, h}));
        EXPECT_NE(t.terminal->err().find("full screen " + size), std::string::npos)
            << t.terminal->err();

        host::PageLayout l = host::PageLayout::fit(w, h);
        bool same = false;
        std::string why;
        for (int attempt = 0; attempt < 50 && !same; ++attempt) {
            int gw = 0, gh = 0;
            Picture got = x.grab(t.window, gw, gh);
            if (gw == w && gh == h) {
                same = window_shows(got, gw, l, page, keys_and_dial, 0, why);
                // Black around the page.
                same = same && got[0] == 0 && got[static_cast<std::size_t>(gw) * gh - 1] == 0;
            }
            if (!same) {
                timespec pause{0, 100'000'000};
                nanosleep(&pause, nullptr);
            }
        }
        EXPECT_TRUE(same) << why;
        // F2's button: page (368..416, 186..235). A click near its bottom right corner, where
        // a whole-number mapping of 1.6 or 1.66 would land outside it.
        int wx = l.x_edge(414) + 1, wy = l.y_edge(233) + 1;
        EXPECT_TRUE(click_sends_f2(x, t.window, pty, wx, wy));
        t.terminal->signal(SIGTERM);
        EXPECT_EQ(t.terminal->wait_exit(15000), 0);
    }
}

// Alt+Enter after a windowed start on a bare server: the window itself goes to the screen's
// place and size (nobody else would), shows the page at the fit scale, and a click lands on the
// key under it; Alt+Enter again brings the window back as the start made it.
TEST(TerminalScreens, AltEnterOnABareServerCoversTheScreenAndComesBack) {
    std::string missing;
    if (!x_tools(missing)) GTEST_SKIP() << missing << " is not installed";
    Picture page = settled_page();
    XDisplay x("1024x768x24");
    ASSERT_FALSE(x.name().empty());
    TempDir dir;
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    // No scale asked for: the window at the largest whole scale that fits (1 here), full screen
    // at the fit scale.
    Started t = start_terminal(x, pty, dir, {{"R47CLCD_SCALE", ""}});
    ASSERT_NE(t.window, 0u) << t.terminal->err();
    const std::array<int, 4> windowed{192, 144, 640, 480};
    EXPECT_EQ(geometry(x, t.window), windowed);
    auto becomes = [&](std::array<int, 4> want) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (geometry(x, t.window) == want) return true;
            timespec pause{0, 100'000'000};
            nanosleep(&pause, nullptr);
        }
        return false;
    };
    ASSERT_TRUE(x.focus(t.window, 10000));
    x.run("xdotool key alt+Return");
    EXPECT_TRUE(becomes({0, 0, 1024, 768})) << "the window does not cover the screen";
    host::PageLayout l = host::PageLayout::fit(1024, 768);
    std::string why;
    EXPECT_TRUE(shows_through(x, t.window, l, page, keys_and_dial, why)) << why;
    // F1's bottom right corner at 1.6: a click there holds F1.
    constexpr gfx::panel_geometry::Box f1 = gfx::panel_geometry::button(0);
    EXPECT_TRUE(click_sends(x, t.window, pty, l.x_edge(f1.right() + 1) - 1,
                            l.y_edge(f1.bottom() + 1) - 1, 0x00))
        << t.terminal->err();
    x.run("xdotool key alt+Return");
    EXPECT_TRUE(becomes(windowed)) << "the window does not come back";
    EXPECT_TRUE(
        shows_through(x, t.window, host::PageLayout::whole(640, 480, 1), page, keys_and_dial, why))
        << why;
    t.terminal->signal(SIGTERM);
    EXPECT_EQ(t.terminal->wait_exit(15000), 0);
}

// R47CLCD_SCALE=panel full screen on a bare server: only the band the program draws in, at the
// largest whole scale that fits (2 on 1280x800, 3 on 1920x1080), and a click on F4 near its
// bottom right corner holds F4.
TEST(TerminalScreens, PanelScaleShowsTheBandAtTheLargestWholeScale) {
    std::string missing;
    if (!x_tools(missing)) GTEST_SKIP() << missing << " is not installed";
    Picture page = settled_page();
    struct Case {
        int w, h, scale;
    };
    for (Case c : {Case{1280, 800, 2}, Case{1920, 1080, 3}}) {
        std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
        SCOPED_TRACE(size);
        XDisplay x(size + "x24");
        ASSERT_FALSE(x.name().empty());
        TempDir dir;
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        Started t =
            start_terminal(x, pty, dir, {{"R47CLCD_FULLSCREEN", "1"}, {"R47CLCD_SCALE", "panel"}});
        ASSERT_NE(t.window, 0u) << t.terminal->err();
        EXPECT_EQ(geometry(x, t.window), (std::array<int, 4>{0, 0, c.w, c.h}));
        EXPECT_NE(t.terminal->err().find("full screen " + size + ", panel scale " +
                                         std::to_string(c.scale)),
                  std::string::npos)
            << t.terminal->err();
        host::PageLayout l = host::PageLayout::panel(c.w, c.h);
        ASSERT_EQ(l.whole_scale(), c.scale);
        std::string why;
        EXPECT_TRUE(shows_through(x, t.window, l, page, keys_and_dial, why)) << why;
        constexpr gfx::panel_geometry::Box f4 = gfx::panel_geometry::button(3);
        EXPECT_TRUE(click_sends(x, t.window, pty, l.x_edge(f4.right()) + c.scale - 1,
                                l.y_edge(f4.bottom()) + c.scale - 1, 0x01));
        t.terminal->signal(SIGTERM);
        EXPECT_EQ(t.terminal->wait_exit(15000), 0);
    }
}

// The picture is right on servers of 8, 16 and 30 bits (SDL itself has no window surface for
// 8 and 30).
TEST(TerminalScreens, EveryColourDepthShowsThePanel) {
    std::string missing;
    if (!x_tools(missing)) GTEST_SKIP() << missing << " is not installed";
    Picture page = settled_page();
    struct Depth {
        int bits;
        int tolerance;  // about a step of the screen's narrowest channel
    };
    for (Depth d : {Depth{8, 43}, Depth{16, 9}, Depth{30, 1}}) {
        SCOPED_TRACE(std::to_string(d.bits) + " bits");
        XDisplay x("1024x768x" + std::to_string(d.bits));
        ASSERT_FALSE(x.name().empty());
        TempDir dir;
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        Started t = start_terminal(x, pty, dir, {});
        ASSERT_NE(t.window, 0u) << t.terminal->err();
        host::PageLayout l = host::PageLayout::whole(640, 480, 1);
        bool same = false;
        std::string why = "no 640x480 picture of the window";
        for (int attempt = 0; attempt < 50 && !same; ++attempt) {
            int gw = 0, gh = 0;
            Picture got = x.grab(t.window, gw, gh);
            if (gw == 640 && gh == 480)
                same = window_shows(got, gw, l, page, keys_and_dial, d.tolerance, why);
            if (!same) {
                timespec pause{0, 100'000'000};
                nanosleep(&pause, nullptr);
            }
        }
        EXPECT_TRUE(same) << why << "\n" << t.terminal->err();
        EXPECT_EQ(t.terminal->err().find("cannot show"), std::string::npos) << t.terminal->err();
        t.terminal->signal(SIGTERM);
        EXPECT_EQ(t.terminal->wait_exit(15000), 0);
    }
}

// An X display number nobody uses, held by an abstract socket of this test (bind fails for a
// number in use, so two tests never share one). listening: the socket accepts connections and
// never answers; otherwise it is closed again and the number names no server.
class FakeXDisplay {
  public:
    explicit FakeXDisplay(bool listening) {
        for (int n = 600 + getpid() % 300; n < 2000 && fd_ < 0; ++n) {
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
            std::string file = path;
            if (access(file.c_str(), F_OK) == 0) {
                close(fd);
                continue;
            }
            std::memcpy(a.sun_path + 1, path.data(), path.size());
            auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
            if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) == 0 && listen(fd, 8) == 0) {
                fd_ = fd;
                name_ = ":" + std::to_string(n);
            } else {
                close(fd);
            }
        }
        if (!listening && fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~FakeXDisplay() {
        if (fd_ >= 0) close(fd_);
    }
    const std::string& name() const { return name_; }

  private:
    int fd_ = -1;
    std::string name_;
};

TEST(TerminalScreens, ADisplayThatNeverAnswersOrIsNotThereEndsTheStartWithThree) {
    struct Case {
        const char* what;
        bool listening;
        bool quit;  // SIGTERM while the terminal waits for the answer
        int code;
        const char* says;
    };
    const Case cases[] = {
        {"silent", true, false, 3, "did not answer"},
        {"absent", false, false, 3, "could not be reached"},
        {"silent, then a quit signal", true, true, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeXDisplay fake(c.listening);
        ASSERT_FALSE(fake.name().empty());
        TempDir dir;
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        auto env = terminal_env(pty.slave_path(), fake.name());
        env["XDG_RUNTIME_DIR"] = "";
        ChildProcess t({terminal_binary()}, env, dir.path(), "terminal");
        if (c.quit) {
            timespec pause{1, 0};
            nanosleep(&pause, nullptr);
            t.signal(SIGTERM);
            EXPECT_EQ(t.wait_exit(5000), c.code) << t.err();
            EXPECT_EQ(t.err(), "");
            continue;
        }
        EXPECT_EQ(t.wait_exit(30000), c.code) << t.err();
        std::string err = t.err();
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_NE(err.find(fake.name()), std::string::npos) << err;
        EXPECT_EQ(err.find("XDG_RUNTIME_DIR"), std::string::npos) << err;
        EXPECT_EQ(err.find("set DISPLAY"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

// SIGTERM as soon as the window is there, while the panel's dark wait runs: the terminal ends
// at once and in order.
TEST(TerminalScreens, QuitSignalDuringTheDarkWaitEndsInOrder) {
    std::string missing;
    if (!x_tools(missing)) GTEST_SKIP() << missing << " is not installed";
    XDisplay x;
    ASSERT_FALSE(x.name().empty());
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        auto env = terminal_env(pty.slave_path(), x.name());
        ChildProcess t({terminal_binary()}, env, dir.path(), "terminal");
        // The window appears when the graphics mode is set, and the dark wait follows at once.
        std::int64_t until = monotonic_ns() + 20'000'000'000;
        while (monotonic_ns() < until && x.run("xdotool search --name '^r47clcd$'").empty()) {
            timespec pause{0, 5'000'000};
            nanosleep(&pause, nullptr);
        }
        t.signal(sig);
        EXPECT_EQ(t.wait_exit(15000), 0) << t.err();
        EXPECT_EQ(read_text(dir.file("R47CLCD.CFG")), std::string(1, '\0'));
        // The window is gone with the terminal before the next one comes.
        while (monotonic_ns() < until && !x.run("xdotool search --name '^r47clcd$'").empty()) {
            timespec pause{0, 5'000'000};
            nanosleep(&pause, nullptr);
        }
    }
}

}  // namespace r47::test
