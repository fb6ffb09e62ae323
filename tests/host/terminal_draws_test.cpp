// The real terminal in a window, the test as the controller: every frame is applied, but the
// picture is drawn only when it will be seen and only when it changed. Counted by the terminal
// itself (R47CLCD_STATS), not by timing.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/scripted/fields.h"
#include "host/terminal_on_display.h"

namespace r47::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

std::map<std::string, double> stats_of(const std::string& text) {
    std::map<std::string, double> out;
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        auto eq = item.find('=');
        if (eq != std::string::npos) out[item.substr(0, eq)] = std::stod(item.substr(eq + 1));
    }
    return out;
}

void pause_ms(int ms) {
    timespec t{ms / 1000, (ms % 1000) * 1'000'000L};
    nanosleep(&t, nullptr);
}

class TerminalDraws : public TerminalOnDisplay {};

}  // namespace

TEST_F(TerminalDraws,
       ABurstOfFramesIsAppliedFrameByFrameAndDrawnOnceAndAnUnchangedFrameDrawsNothing) {
    const std::string stats = dir.file("stats");
    start_terminal({{"R47CLCD_STATS", stats}});
    if (HasFatalFailure()) return;
    find_window(false);
    if (HasFatalFailure()) return;
    // Up to here one picture: the waiting screen with the link lost.

    // A screen number the terminal does not know shows the controller's two character lines.
    // One picture more.
    host::Image image{};
    std::string error;
    ASSERT_TRUE(host::apply_fields(image, "screen_number 40", error)) << error;
    pty.send(host::build_frame(image, 'U'));
    pause_ms(500);

    // Twenty frames, each with other lines, in one write: no wait between them, so one picture.
    constexpr int burst = 20;
    Bytes all;
    for (int i = 0; i < burst; ++i) {
        std::string fields = "diag_line_1 \"LINE " + std::to_string(i) + "\", diag_line_2 \"NO " +
                             std::to_string(100 + i) + "\"";
        ASSERT_TRUE(host::apply_fields(image, fields, error)) << error;
        Bytes f = host::build_frame(image, 'U');
        all.insert(all.end(), f.begin(), f.end());
    }
    pty.send(all);
    pause_ms(500);

    // The last of them again and again, each on its own: applied every time, drawn never.
    constexpr int unchanged = 20;
    const Bytes same = host::build_frame(image, 'U');
    for (int i = 0; i < unchanged; ++i) {
        pty.send(same);
        pause_ms(100);
    }

    terminal->signal(SIGTERM);
    ASSERT_EQ(terminal->wait_exit(10000), 0) << terminal->err();
    auto counts = stats_of(read_text(stats));
    ASSERT_TRUE(counts.count("passes") && counts.count("draws")) << read_text(stats);
    // Every good frame has a pass of its own that applies it.
    EXPECT_GE(counts["passes"], 1 + burst + unchanged);
    EXPECT_EQ(counts["draws"], 3) << "the waiting screen, the first frame, the burst";
    // The screen changed three times; the window presented what changed.
    EXPECT_GE(counts["presents"], 3);
    EXPECT_GT(counts["changed_pixels"], 0);
}

}  // namespace r47::test
