// The panel window's own mapping of fingers and the mouse back to the page, at a scale that is
// not a whole number, on SDL's off-screen driver (the events are the ones SDL files for a touch
// screen and a mouse); and what a start on an X display nobody serves leaves behind.
#include "host/window/panel_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "gfx/panel_geometry.h"

namespace r47::host {
namespace {

struct Press {
    const char* what;
    bool finger;
    int page_x, page_y;  // where on the page it lands
    bool on_f2;
};

constexpr gfx::panel_geometry::Box f2 = gfx::panel_geometry::button(1);
const Press presses[] = {
    {"finger in F2's bottom right corner", true, f2.right(), f2.bottom(), true},
    {"mouse in F2's bottom right corner", false, f2.right(), f2.bottom(), true},
    {"finger in F2's top left corner", true, f2.x, f2.y, true},
    {"finger just right of F2", true, f2.right() + 2, f2.y + 24, false},
    {"mouse just below F2", false, f2.x + 22, f2.bottom() + 2, false},
};

TEST(PanelWindowInput, FingersAndTheMouseLandOnThePagePixelUnderThemAtAnyScale) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    HostConfig config;
    config.fit = true;
    std::string error;
    PanelWindow::OpenFailure failure{};
    auto window = PanelWindow::open(config, -1, nullptr, error, failure);
    unsetenv("SDL_VIDEODRIVER");
    if (!window) GTEST_SKIP() << "no off-screen video driver: " << error;
    // The off-screen display is 1024 x 768: the page at 1.6, in blocks of one and two pixels.
    std::string where = window->describe();
    ASSERT_NE(where.find("window 1024x768, scale 1.6"), std::string::npos) << where;
    PageLayout l = PageLayout::fit(1024, 768);

    for (const Press& p : presses) {
        SCOPED_TRACE(p.what);
        // The last window pixel of the page pixel: a whole-number mapping of 1.6 gets it wrong.
        int wx = l.x_edge(p.page_x + 1) - 1, wy = l.y_edge(p.page_y + 1) - 1;
        SDL_Event down{}, up{};
        if (p.finger) {
            down.type = SDL_FINGERDOWN;
            down.tfinger.fingerId = 7;
            down.tfinger.x = (static_cast<float>(wx) + 0.5f) / 1024.0f;
            down.tfinger.y = (static_cast<float>(wy) + 0.5f) / 768.0f;
            up = down;
            up.type = SDL_FINGERUP;
        } else {
            down.type = SDL_MOUSEBUTTONDOWN;
            down.button.button = SDL_BUTTON_LEFT;
            down.button.x = wx;
            down.button.y = wy;
            up = down;
            up.type = SDL_MOUSEBUTTONUP;
        }
        PanelWindow::Events out;
        window->pump(out);  // whatever the window filed on its own
        out.clear();
        SDL_PushEvent(&down);
        window->pump(out);
        bool f2_down = false;
        for (const auto& e : out)
            if (e.kind == platform::HostEvent::Kind::scan_code && e.value == 0x3C) f2_down = true;
        EXPECT_EQ(f2_down, p.on_f2);
        SDL_PushEvent(&up);
        out.clear();
        window->pump(out);
        if (p.on_f2) {
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(out.back().value, 0xBC);  // and let go
        }
    }
}

// Before SDL opens an X display, a thread of the window's asks it whether it answers at all, and
// waits for that answer on a descriptor of its own: a display nobody serves is reported, and no
// start, however often it is tried, leaves a descriptor behind.
TEST(PanelWindowProbe, AnUnreachableDisplayLeavesNoDescriptorBehind) {
    auto open_fds = [] {
        int n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
            ++n;
        return n;
    };
    const char* display = std::getenv("DISPLAY");
    const std::string old_display = display != nullptr ? display : "";
    setenv("DISPLAY", ":4711", 1);  // no server has this number
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const int before = open_fds();
    std::string error;
    for (int i = 0; i < 3; ++i) {
        PanelWindow::OpenFailure failure{};
        EXPECT_EQ(PanelWindow::open(HostConfig{}, -1, nullptr, error, failure), nullptr);
    }
    // The probe's thread lets go of its end last, just after it answered.
    int after = open_fds();
    for (int i = 0; i < 100 && after != before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        after = open_fds();
    }
    unsetenv("SDL_VIDEODRIVER");
    if (display != nullptr)
        setenv("DISPLAY", old_display.c_str(), 1);
    else
        unsetenv("DISPLAY");
    if (error.find("could not be reached") == std::string::npos)
        GTEST_SKIP() << "no Xlib to ask the display with: " << error;
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace r47::host
