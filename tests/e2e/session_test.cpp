// A whole session with the real terminal in a window on a private X server, the test being the
// controller on a pty: what the terminal says, what it shows, what it writes, how it ends; and
// the same session recorded and replayed by the offline renderer.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/pty_pair.h"
#include "host/scripted/capture.h"
#include "host/scripted/fields.h"
#include "host/terminal_on_display.h"
#include "protocol/protocol.h"

namespace r47::test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A window pixel region, in 640x480 page coordinates.
struct Area {
    int x, y, w, h;
};
constexpr Area message_line{16 + 4, 120 + 206, 312, 30};  // the canvas's bottom strip
constexpr Area diag_box{16 + 3, 120 + 213, 80, 20};       // the overlay's byte box

class Session : public TerminalOnDisplay {
  protected:
    void start(const std::map<std::string, std::string>& extra = {}) {
        start_terminal(extra, 600);
        if (!HasFatalFailure()) find_window();
    }

    void key(const std::string& what) { x->run("xdotool " + what); }

    // The next message that is not a status pair.
    Bytes next_event(int timeout_ms = 5000) {
        std::int64_t until = monotonic_ns() + std::int64_t{timeout_ms} * 1'000'000;
        while (monotonic_ns() < until) {
            Bytes b = pty.receive(2, 500);
            if (b.size() == 2 && b[0] != 0x0F) return b;
        }
        return {};
    }
    // The next status byte.
    int next_status(int timeout_ms = 5000) {
        std::int64_t until = monotonic_ns() + std::int64_t{timeout_ms} * 1'000'000;
        while (monotonic_ns() < until) {
            Bytes b = pty.receive(2, 500);
            if (b.size() == 2 && b[0] == 0x0F) return b[1];
        }
        return -1;
    }

    std::vector<std::uint32_t> area(const Area& a) {
        int w = 0, h = 0;
        auto page = x->grab(window, w, h);
        std::vector<std::uint32_t> out;
        if (w != 640 || h != 480) return out;
        for (int y = a.y; y < a.y + a.h; ++y)
            for (int i = a.x; i < a.x + a.w; ++i) out.push_back(page[y * 640 + i] & 0xFFFFFF);
        return out;
    }
    // Waits until the area holds a pixel of the colour (or, with present false, none).
    bool shows_colour(const Area& a, std::uint32_t rgb, bool present, int timeout_ms) {
        std::int64_t until = monotonic_ns() + std::int64_t{timeout_ms} * 1'000'000;
        do {
            auto px = area(a);
            bool found = std::find(px.begin(), px.end(), rgb) != px.end();
            if (!px.empty() && found == present) return true;
            timespec pause{0, 100'000'000};
            nanosleep(&pause, nullptr);
        } while (monotonic_ns() < until);
        return false;
    }

    // Keeps the link alive with frames of the image for ms milliseconds.
    void talk(host::Image& image, int ms) {
        std::int64_t until = monotonic_ns() + std::int64_t{ms} * 1'000'000;
        while (monotonic_ns() < until) {
            pty.send(host::build_frame(image, 'U'));
            timespec pause{0, 150'000'000};
            nanosleep(&pause, nullptr);
        }
    }
    void set(host::Image& image, const char* fields) {
        std::string error;
        ASSERT_TRUE(host::apply_fields(image, fields, error)) << error;
    }
};

constexpr std::uint32_t cyan = 0x00FFFF;  // colour 7 (0, 63, 63): the link-lost strip

}  // namespace

TEST_F(Session, StartsWithAStatusPairAndFourReleasesThenKeepsReporting) {
    start();
    ASSERT_GE(first.size(), 10u);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 10),
              (Bytes{0x0F, 0x01, 0x4C, 0x00, 0x4C, 0x03, 0x4C, 0x02, 0x4C, 0x01}));
    // The status pair comes again about every 3 s with nothing else happening.
    EXPECT_EQ(next_status(4500), 0x01);
}

TEST_F(Session, SoftKeysSelectorAndOverlay) {
    start();
    struct Press {
        const char* key;
        std::uint8_t code;
    };
    for (const Press& p :
         {Press{"F1", 0x00}, Press{"F2", 0x03}, Press{"F3", 0x02}, Press{"F4", 0x01}}) {
        SCOPED_TRACE(p.key);
        key(std::string("keydown ") + p.key);
        EXPECT_EQ(next_event(), (Bytes{0x6C, p.code}));
        key(std::string("keyup ") + p.key);
        EXPECT_EQ(next_event(), (Bytes{0x4C, p.code}));
    }
    key("key Right");
    EXPECT_EQ(next_status(), 0x02);
    key("key Left");
    EXPECT_EQ(next_status(), 0x01);

    // F3 held and F4: the overlay appears (its green byte box), F4 goes unreported.
    constexpr std::uint32_t green = 0x00FF00;
    EXPECT_TRUE(shows_colour(diag_box, green, false, 3000));
    key("keydown F3");
    EXPECT_EQ(next_event(), (Bytes{0x6C, 0x02}));
    key("key F4");
    EXPECT_TRUE(shows_colour(diag_box, green, true, 5000)) << "no overlay";
    key("keyup F3");
    EXPECT_EQ(next_event(), (Bytes{0x4C, 0x02}));  // F3's own release, and nothing for F4
    EXPECT_EQ(next_event(1000), Bytes{});
}

TEST_F(Session, F5SavesTheScreenTheControllerNamed) {
    start();
    host::Image image{};
    set(image, "screen_number 26, screen_item 3, cursor 1, FV 123.456");
    talk(image, 1500);
    key("key F5");
    talk(image, 1000);
    fs::path shot = fs::path(dir.path()) / "SCR_1A.BMP";
    ASSERT_TRUE(fs::exists(shot));
    EXPECT_EQ(fs::file_size(shot), 40790u);
    // Not the waiting screen: the picture is the program screen's (its white list box).
    std::string grey = capture("convert " + shot.string() + " -format '%[pixel:p{250,100}]' info:");
    EXPECT_NE(grey.find("252,252,252"), std::string::npos) << grey;
}

TEST_F(Session, ASilentControllerIsShownWithinFiveSecondsAndTheLinkComesBack) {
    start();
    host::Image image{};
    set(image, "screen_number 0");
    talk(image, 1500);
    EXPECT_TRUE(shows_colour(message_line, cyan, false, 2000));
    EXPECT_TRUE(shows_colour(message_line, cyan, true, 6500)) << "no link-lost message";
    talk(image, 800);
    EXPECT_TRUE(shows_colour(message_line, cyan, false, 3000)) << "the message stayed";
}

TEST_F(Session, EscSigtermAndClosingTheWindowEachEndWithTheSettingsWritten) {
    for (const char* how : {"Esc", "SIGTERM", "close"}) {
        SCOPED_TRACE(how);
        fs::remove(fs::path(dir.path()) / "R47CLCD.CFG");
        start();
        key("key Right");
        EXPECT_EQ(next_status(), 0x02);
        if (std::string(how) == "Esc")
            key("key Escape");
        else if (std::string(how) == "SIGTERM")
            terminal->signal(SIGTERM);
        else
            ASSERT_TRUE(x->close_window(window));
        EXPECT_EQ(terminal->wait_exit(10000), 0) << terminal->err();
        EXPECT_EQ(read_text(dir.path() + "/R47CLCD.CFG"), std::string("\x01", 1));
        terminal.reset();
    }
}

TEST_F(Session, ACaptureReplaysToTheSameScreenshotsAndHoldsNoPasswordDigit) {
    std::string cap = dir.path() + "/session.cap";
    start({{"R47CLCD_CAPTURE", cap}});
    host::Image image{};
    set(image, "screen_number 26, screen_item 3, cursor 2, FV 123.456");
    talk(image, 1200);
    key("key F5");
    talk(image, 600);
    // The password prompt with digits typed: 4711.
    set(image, "screen_number 3, screen_item 32, cursor 0, screen_flags 1");
    image[protocol::setup_value] = 0x00;
    image[protocol::setup_value + 1] = 0x12;
    image[protocol::setup_value + 2] = 0x67;
    talk(image, 1200);
    key("key F5");
    talk(image, 600);
    key("key Escape");
    ASSERT_EQ(terminal->wait_exit(10000), 0) << terminal->err();

    // No frame of the capture shows the prompt with the digits.
    std::vector<host::CaptureEvent> events;
    std::string error;
    ASSERT_TRUE(host::read_capture(read_text(cap), events, error)) << error;
    Bytes rx;
    for (const auto& e : events)
        if (e.kind == host::CaptureEvent::Kind::rx)
            rx.insert(rx.end(), e.bytes.begin(), e.bytes.end());
    const Bytes digits = {0x00, 0x12, 0x67};
    EXPECT_EQ(std::search(rx.begin(), rx.end(), digits.begin(), digits.end()), rx.end());

    // The replay writes the same screenshots, byte for byte.
    std::string out = dir.path() + "/replay";
    std::string said =
        capture(std::string(R47_BINARY_DIR) + "/r47render --out " + out + " " + cap + " 2>&1");
    for (const char* name : {"SCR_1A.BMP", "SCR_03.BMP"}) {
        SCOPED_TRACE(name);
        std::string live = read_text(dir.path() + "/" + name);
        ASSERT_EQ(live.size(), 40790u);
        EXPECT_EQ(read_text(out + "/" + name), live) << said;
    }
}

}  // namespace r47::test
