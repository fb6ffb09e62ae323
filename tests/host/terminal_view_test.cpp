// The live view of the real terminal: pictures taken by a real VNC client and a headless browser
// against the window's own picture, input from a viewer that must reach nothing, the settings
// that keep the terminal from starting, and peers that misbehave.
#ifdef R47_HAVE_VIEW

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <fstream>
#include <map>
#include <random>

#include "host/pty_pair.h"
#include "host/rfb_client.h"
#include "host/scripted/fields.h"
#include "host/terminal_process.h"
#include "host/x_display.h"

namespace r47::test {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Pixels = std::vector<std::uint32_t>;

constexpr int page_w = 640, page_h = 480;

std::string host_name() {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

// The frames of a manual screen with the given feed value, as the controller sends them.
Bytes manual_screen(const std::string& feed) {
    host::Image image{};
    std::string error;
    EXPECT_TRUE(
        host::apply_fields(image, "screen_number 26, screen_item 3, cursor 4, FV " + feed, error))
        << error;
    Bytes out;
    for (char type : {'U', 'V', 'W', 'X', 'Y'}) {
        Bytes f = host::build_frame(image, type);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

// One request to the browser page's server; the whole reply, head and body.
std::string http_get(int port, const std::string& path) {
    int fd = connect_loopback(port);
    if (fd < 0) return {};
    send_all(fd, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    std::string reply = read_exact(fd, 1 << 20, 3000);
    close(fd);
    return reply;
}

// Lines of the terminal's standard error that contain text.
int lines_with(const std::string& err, const std::string& text) {
    int n = 0;
    std::size_t at = 0;
    while ((at = err.find(text, at)) != std::string::npos) {
        ++n;
        at += text.size();
    }
    return n;
}

class TerminalView : public ::testing::Test {
  protected:
    void start(std::map<std::string, std::string> extra = {}) {
        std::string missing;
        if (!XDisplay::tools_present(missing)) GTEST_SKIP() << missing << " is not installed";
        if (!on_path("gvnccapture")) GTEST_SKIP() << "gvnccapture is not installed";
        x = std::make_unique<XDisplay>();
        ASSERT_FALSE(x->name().empty()) << "Xvfb did not start";
        ASSERT_TRUE(pty.ok());
        // gvnccapture names a server's port as a display from 5900: a free port above it.
        do port = free_loopback_port();
        while (port < 5900);
        http_port = free_loopback_port();
        auto env = terminal_env(pty.slave_path(), x->name());
        env["R47CLCD_VIEW"] = "127.0.0.1:" + std::to_string(port);
        env["R47CLCD_VIEW_HTTP"] = std::to_string(http_port);
        for (const auto& [k, v] : extra) env[k] = v;
        terminal = std::make_unique<ChildProcess>(std::vector<std::string>{terminal_binary()}, env,
                                                  dir.path(), "terminal");
        ASSERT_FALSE(await_status_pair(pty, 20000).empty()) << terminal->err();
        window = x->find_window("r47clcd", 10000);
        ASSERT_NE(window, 0u) << "no window appeared";
    }

    Pixels window_picture() {
        int w = 0, h = 0;
        Pixels p = x->grab(window, w, h);
        return w == page_w && h == page_h ? p : Pixels{};
    }

    // A picture taken through the view by a real VNC client.
    Pixels vnc_picture(int& w, int& h) {
        std::string png = dir.file("capture.png");
        std::remove(png.c_str());
        capture("timeout 20 gvnccapture --quiet 127.0.0.1:" + std::to_string(port - 5900) + " " +
                png + " >/dev/null 2>&1");
        return parse_ppm(capture("convert " + png + " -depth 8 ppm:- 2>/dev/null"), w, h);
    }

    // The view shows what the window shows: a capture equal to the window's picture just before
    // or just after it (the window may change in between: an axis bar blinks).
    bool view_matches_window(Pixels* shown = nullptr, int attempts = 10) {
        for (int i = 0; i < attempts; ++i) {
            Pixels before = window_picture();
            int w = 0, h = 0;
            Pixels seen = vnc_picture(w, h);
            Pixels after = window_picture();
            if (w == page_w && h == page_h && (seen == before || seen == after)) {
                if (shown) *shown = seen;
                return true;
            }
        }
        return false;
    }

    // Everything the terminal sent for ms, told as key messages (status pairs left out).
    Bytes key_messages(int ms) {
        Bytes got = pty.receive(4096, ms);
        Bytes keys;
        for (std::size_t i = 0; i + 1 < got.size(); i += 2)
            if (got[i] != 0x0F) keys.insert(keys.end(), {got[i], got[i + 1]});
        return keys;
    }

    TempDir dir;
    PtyPair pty;
    std::unique_ptr<XDisplay> x;
    std::unique_ptr<ChildProcess> terminal;
    unsigned long window = 0;
    int port = 0, http_port = 0;
};

}  // namespace

TEST_F(TerminalView, AViewerSeesThePanelPixelForPixelAndTheNextChange) {
    start();
    EXPECT_NE(terminal->err().find("view: VNC on 127.0.0.1:" + std::to_string(port)),
              std::string::npos)
        << terminal->err();
    Pixels waiting;
    ASSERT_TRUE(view_matches_window(&waiting)) << "the view's picture is not the window's";
    // A viewer that stays, and is sent only what changed.
    RfbClient watching(port);
    ASSERT_TRUE(watching.handshake());
    Pixels kept;
    ASSERT_TRUE(watching.request(false));
    ASSERT_TRUE(watching.read_update(kept, 5000));
    EXPECT_EQ(kept, waiting);
    auto watcher_follows = [&](const Pixels& was) {
        std::int64_t until = monotonic_ns() + 10'000'000'000;
        while (monotonic_ns() < until) {
            Pixels now = window_picture();
            if (now != was && (kept == now || kept == window_picture())) return true;
            if (!watching.request(true) || !watching.read_update(kept, 5000)) return false;
        }
        return false;
    };

    // The controller names a screen: the window changes, and so does the next picture.
    pty.send(manual_screen("123.456"));
    std::int64_t until = monotonic_ns() + 10'000'000'000;
    while (window_picture() == waiting && monotonic_ns() < until) {
    }
    Pixels manual;
    ASSERT_TRUE(view_matches_window(&manual));
    EXPECT_NE(manual, waiting);
    EXPECT_TRUE(watcher_follows(waiting)) << "the staying viewer was not sent the change";
    pty.send(manual_screen("-42.001"));
    until = monotonic_ns() + 10'000'000'000;
    while (window_picture() == manual && monotonic_ns() < until) {
    }
    Pixels changed;
    ASSERT_TRUE(view_matches_window(&changed));
    EXPECT_NE(changed, manual);
    EXPECT_TRUE(watcher_follows(manual)) << "the staying viewer was not sent the change";
    watching.disconnect();

    // One line when a viewer came and one when it left, none for its pictures.
    terminal->signal(SIGTERM);
    EXPECT_EQ(terminal->wait_exit(15000), 0);
    std::string err = terminal->err();
    int came = lines_with(err, "view: viewer 127.0.0.1 connected");
    EXPECT_GE(came, 3);
    EXPECT_EQ(lines_with(err, "view: viewer 127.0.0.1 left"), came);
    EXPECT_EQ(lines_with(err, "r47clcd: view: "), 1 + 2 * came) << err;
}

TEST_F(TerminalView, AtScaleTwoEveryPixelIsASquareOfFour) {
    start({{"R47CLCD_VIEW_SCALE", "2"}});
    bool same = false;
    for (int attempt = 0; attempt < 10 && !same; ++attempt) {
        Pixels page = window_picture();
        int w = 0, h = 0;
        Pixels seen = vnc_picture(w, h);
        ASSERT_EQ(w, 2 * page_w);
        ASSERT_EQ(h, 2 * page_h);
        same = !page.empty();
        for (int y = 0; y < h && same; ++y)
            for (int xx = 0; xx < w && same; ++xx)
                same = seen[static_cast<std::size_t>(y) * w + xx] ==
                       page[static_cast<std::size_t>(y / 2) * page_w + xx / 2];
    }
    EXPECT_TRUE(same) << "the view at scale 2 is not the window's picture doubled";
}

TEST_F(TerminalView, KeysPointerAndClipboardFromAViewerReachNothing) {
    start();
    pty.send(manual_screen("123.456"));
    ASSERT_TRUE(view_matches_window());
    key_messages(500);  // what the frames made the terminal say

    RfbClient viewer(port);
    ASSERT_TRUE(viewer.handshake());
    EXPECT_EQ(viewer.name, "r47clcd on " + host_name());
    Pixels before;
    ASSERT_TRUE(viewer.request(false));
    ASSERT_TRUE(viewer.read_update(before, 5000));
    // F2, Esc (which would end the terminal), the selector's arrow; a click on the F2 button
    // picture and on the dial; a paste.
    int sent = 0;
    for (std::uint32_t keysym : {0xFFBFu, 0xFF1Bu, 0xFF53u}) {
        EXPECT_TRUE(viewer.key(keysym, true));
        EXPECT_TRUE(viewer.key(keysym, false));
        sent += 2;
    }
    for (auto [buttons, px, py] : {std::array{1, 390, 210}, std::array{0, 390, 210},
                                   std::array{1, 580, 250}, std::array{0, 580, 250}}) {
        EXPECT_TRUE(viewer.pointer(buttons, px, py));
        ++sent;
    }
    EXPECT_TRUE(viewer.cut_text("F2"));
    ++sent;

    EXPECT_EQ(key_messages(1500), Bytes{}) << "a viewer's input reached the wire";
    EXPECT_TRUE(terminal->running()) << "a viewer's Esc ended the terminal";
    Pixels after;
    ASSERT_TRUE(viewer.request(false));
    ASSERT_TRUE(viewer.read_update(after, 5000));
    // The manual screen's axis bar may blink; the buttons and the dial may not change.
    for (auto [x0, y0, w, h] : {std::array{368, 126, 48, 230}, std::array{448, 181, 160, 136}})
        for (int y = y0; y < y0 + h; ++y)
            for (int xx = x0; xx < x0 + w; ++xx)
                ASSERT_EQ(after[static_cast<std::size_t>(y) * page_w + xx],
                          before[static_cast<std::size_t>(y) * page_w + xx])
                    << "the panel changed at " << xx << "," << y;
    viewer.disconnect();
    std::string left = "left; " + std::to_string(sent) + " input messages";
    std::int64_t until = monotonic_ns() + 5'000'000'000;
    while (terminal->err().find(left) == std::string::npos && monotonic_ns() < until)
        usleep(50'000);
    EXPECT_NE(terminal->err().find(left), std::string::npos) << terminal->err();
}

TEST_F(TerminalView, TheBrowserPageShowsThePanelTheMachineAndTheLink) {
    if (!on_path("chromium")) GTEST_SKIP() << "chromium is not installed";
    start();
    std::string status = http_get(http_port, "/status.json");
    EXPECT_NE(status.find("\"host\":\"" + host_name() + "\""), std::string::npos) << status;
    EXPECT_NE(status.find("\"link\":\"down\""), std::string::npos) << status;
    EXPECT_NE(status.find("\"vnc_port\":" + std::to_string(port)), std::string::npos) << status;

    // The panel as the browser shows it, somewhere below the page's own header: the window's
    // picture, pixel for pixel, with the waiting screen standing still.
    TempDir profile;
    std::string shot = dir.file("browser.png");
    std::string command =
        "timeout 90 chromium --headless --disable-gpu --disable-quic "
        "--no-first-run --disable-background-networking "
        "--disable-component-update --disable-sync --user-data-dir=" +
        profile.path() + (geteuid() == 0 ? " --no-sandbox" : "") +
        " --window-size=800,620 --virtual-time-budget=8000 --screenshot=" + shot +
        " http://127.0.0.1:" + std::to_string(http_port) + "/ >/dev/null 2>&1";
    bool found = false;
    for (int attempt = 0; attempt < 3 && !found; ++attempt) {
        Pixels page = window_picture();
        capture(command);
        if (window_picture() != page || page.empty()) continue;  // it changed meanwhile
        int w = 0, h = 0;
        Pixels seen = parse_ppm(capture("convert " + shot + " -depth 8 ppm:- 2>/dev/null"), w, h);
        for (int oy = 0; oy + page_h <= h && !found; ++oy)
            for (int ox = 0; ox + page_w <= w && !found; ++ox) {
                bool same = true;
                for (int y = 0; y < page_h && same; ++y)
                    same = std::equal(page.begin() + static_cast<std::ptrdiff_t>(y) * page_w,
                                      page.begin() + static_cast<std::ptrdiff_t>(y + 1) * page_w,
                                      seen.begin() + static_cast<std::ptrdiff_t>(oy + y) * w + ox);
                found = same;
            }
    }
    EXPECT_TRUE(found) << "the browser's screenshot does not hold the window's picture";

    pty.send(manual_screen("123.456"));
    std::int64_t until = monotonic_ns() + 5'000'000'000;
    while (http_get(http_port, "/status.json").find("\"link\":\"up\"") == std::string::npos &&
           monotonic_ns() < until)
        usleep(100'000);
    EXPECT_NE(http_get(http_port, "/status.json").find("\"link\":\"up\""), std::string::npos);
}

TEST_F(TerminalView, GarbageAndAViewerThatStopsReadingChangeNothingForTheOperator) {
    start();
    std::mt19937 rng(47);
    auto noise = [&](std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(rng());
        return s;
    };
    // A viewer that asks for pictures and never reads them, and one that never speaks.
    RfbClient stalled(port);
    ASSERT_TRUE(stalled.handshake());
    int shy = connect_loopback(port);
    for (int i = 0; i < 50; ++i) stalled.request(false);
    // Garbage on both ports, a handshake cut short, a flood of connections that end at once.
    for (int port_under_test : {port, http_port}) {
        for (const std::string& junk :
             {noise(4096), std::string("GET / HTTP/1.1\r\n\r\n"), "RFB 003.008\n" + noise(200),
              std::string("GET /websockify HTTP/1.1\r\nUpgrade: websocket\r\n\r\n"),
              std::string(20000, 'A'),
              std::string("GET /novnc/../../etc/passwd HTTP/1.0\r\n\r\n")}) {
            int fd = connect_loopback(port_under_test);
            send_all(fd, junk);
            read_exact(fd, 65536, 300);
            close(fd);
        }
        for (int i = 0; i < 30; ++i) close(connect_loopback(port_under_test));
    }
    // Meanwhile the controller changes the screen, and the operator presses F2.
    for (const char* feed : {"1.000", "2.000", "3.000", "4.000"}) {
        pty.send(manual_screen(feed));
        usleep(200'000);
    }
    key_messages(500);
    ASSERT_TRUE(x->focus(window, 10000));
    x->run("xdotool key F2");
    Bytes keys = key_messages(1500);
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(Bytes(keys.begin(), keys.begin() + 4), (Bytes{0x6C, 0x03, 0x4C, 0x03}));
    EXPECT_TRUE(terminal->running());
    EXPECT_TRUE(view_matches_window()) << "a well-behaved viewer no longer gets the picture";
    EXPECT_EQ(http_get(http_port, "/status.json").rfind("HTTP/1.1 200 OK", 0), 0u);
    // The viewer that stopped reading does not hold up the orderly end either, not even while
    // the terminal's thread for it waits to write a picture it asked for.
    for (int i = 0; i < 100; ++i) {
        stalled.request(false);
        usleep(20'000);
    }
    terminal->signal(SIGTERM);
    EXPECT_EQ(terminal->wait_exit(15000), 0) << terminal->err();
    close(shy);
}

TEST(TerminalViewRefused, PasswordAskedOnLoopbackWhenAFileGivesOne) {
    TempDir dir;
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    std::string file = dir.file("view-password");
    { std::ofstream(file) << "s3cret\n"; }
    chmod(file.c_str(), 0600);
    int port = free_loopback_port();
    auto env = terminal_env(pty.slave_path(), "");
    env["R47CLCD_VIEW"] = std::to_string(port);
    env["R47CLCD_VIEW_HTTP"] = std::to_string(free_loopback_port());
    env["R47CLCD_VIEW_PASSWORD_FILE"] = file;
    ChildProcess t({terminal_binary()}, env, dir.path(), "terminal");
    ASSERT_FALSE(await_status_pair(pty, 20000).empty()) << t.err();
    RfbClient viewer(port);
    EXPECT_FALSE(viewer.handshake());
    EXPECT_EQ(viewer.offered, std::vector<int>{2}) << "the view must ask for the password";
    EXPECT_EQ(t.err().find("s3cret"), std::string::npos);
}

// Until a viewer has finished its handshake the library's thread for it wakes every few
// milliseconds, and nothing of the library's own ends such a connection: the view lets it go.
TEST(TerminalViewHandshake, AViewerThatNeverAnswersIsLetGoAfterHalfAMinute) {
    TempDir dir;
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    int port = free_loopback_port();
    auto env = terminal_env(pty.slave_path(), "");
    env["R47CLCD_VIEW"] = std::to_string(port);
    env["R47CLCD_VIEW_HTTP"] = std::to_string(free_loopback_port());
    ChildProcess t({terminal_binary()}, env, dir.path(), "terminal");
    ASSERT_FALSE(await_status_pair(pty, 20000).empty()) << t.err();
    int shy = connect_loopback(port);
    ASSERT_EQ(read_exact(shy, 12, 5000), "RFB 003.008\n");
    std::int64_t asked = monotonic_ns();
    // The server says nothing more and, when it lets go, closes: the read ends either way.
    EXPECT_EQ(read_exact(shy, 1, 60000), "");
    double waited_s = static_cast<double>(monotonic_ns() - asked) / 1e9;
    EXPECT_GT(waited_s, 10.0) << "let go before a person could have typed a password";
    EXPECT_LT(waited_s, 59.0) << "never let go";
    close(shy);
    std::int64_t until = monotonic_ns() + 5'000'000'000;
    while (t.err().find("view: viewer 127.0.0.1 left") == std::string::npos &&
           monotonic_ns() < until)
        usleep(50'000);
    EXPECT_NE(t.err().find("view: viewer 127.0.0.1 left"), std::string::npos) << t.err();
}

// A view setting that cannot be used (a typo, an unsafe or unreadable password file, an address
// beyond this machine without a password) is one line saying what is wrong and that the view is
// off; the panel runs all the same, and nothing is opened unprotected. A FIFO as the password
// file holds nothing up.
TEST(TerminalViewRefused, BadViewSettingsLeaveThePanelRunningWithoutTheView) {
    TempDir dir;
    std::string open_file = dir.file("open-password");
    { std::ofstream(open_file) << "s3cret\n"; }
    chmod(open_file.c_str(), 0644);
    std::string fifo = dir.file("fifo-password");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::map<std::string, std::string> env;
        const char* says;
    };
    const Case cases[] = {
        {{{"R47CLCD_VIEW", "0.0.0.0:5999"}}, "not a loopback address"},
        {{{"R47CLCD_VIEW", "[::]:5999"}}, "IPv4 addresses only"},
        {{{"R47CLCD_VIEW", "10.1.2.3:5999"}}, "R47CLCD_VIEW_PASSWORD_FILE"},
        {{{"R47CLCD_VIEW", "0.0.0.0:5999"}, {"R47CLCD_VIEW_PASSWORD_FILE", open_file}},
         "group or others may read or write it (mode 0644)"},
        {{{"R47CLCD_VIEW", "0.0.0.0:5999"}, {"R47CLCD_VIEW_PASSWORD_FILE", fifo}},
         "not a regular file"},
        {{{"R47CLCD_VIEW", "5999"}, {"R47CLCD_VIEW_PASSWORD_FILE", dir.file("none")}},
         "No such file"},
        {{{"R47CLCD_VIEW", "panel-pc:5999"}}, "not a numeric IPv4 address"},
        {{{"R47CLCD_VIEW", "127.0.0.1:99999"}}, "port"},
        {{{"R47CLCD_VIEW", "5999"}, {"R47CLCD_VIEW_SCALE", "3"}}, "the scale is 1 or 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        PtyPair pty;
        auto env = terminal_env(pty.slave_path(), "");
        for (const auto& [k, v] : c.env) env[k] = v;
        ChildProcess t({terminal_binary()}, env, dir.path(), "terminal");
        EXPECT_FALSE(await_status_pair(pty, 20000).empty()) << t.err();
        t.signal(SIGTERM);
        EXPECT_EQ(t.wait_exit(15000), 0) << t.err();
        std::string err = t.err();
        EXPECT_EQ(lines_with(err, "; the live view is off\n"), 1) << err;
        EXPECT_NE(err.find(std::string(c.says)), std::string::npos) << err;
        EXPECT_EQ(err.find("view: VNC on"), std::string::npos) << err;
        EXPECT_EQ(err.find("s3cret"), std::string::npos);
        EXPECT_EQ(read_text(dir.file("R47CLCD.CFG")), std::string(1, '\0'));
    }
}

}  // namespace r47::test

#endif  // R47_HAVE_VIEW
