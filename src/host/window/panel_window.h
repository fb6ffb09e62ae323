// The window that shows the panel: the visible page at 640 x 480 logical pixels, scaled by a
// whole number or, full screen, as large as the screen allows; and the keyboard, mouse and
// fingers that work the terminal through it.
#pragma once

#include <SDL_rect.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/core/host_config.h"
#include "host/watcher.h"
#include "host/window/input_translator.h"
#include "host/window/page_scaler.h"
#include "platform/host.h"

struct SDL_Window;
union SDL_Event;

namespace r47::platform {
class Vga;
}

namespace r47::host {

class WindowSurface;

class PanelWindow {
  public:
    using Events = std::deque<platform::HostEvent>;

    enum class OpenFailure { none, no_display, quit };

    // Opens the window, or returns null with the reason in error. A display that does not
    // answer within a few seconds counts as none; a quit signal arriving on quit_fd meanwhile
    // ends the attempt (failure quit). last_chance runs where an old Xlib ends the process
    // itself when the X server goes away, so the host can give its devices back.
    static std::unique_ptr<PanelWindow> open(const HostConfig& config, int quit_fd,
                                             void (*last_chance)(), std::string& error,
                                             OpenFailure& failure);
    ~PanelWindow();
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;

    // Mode 0x12 shows the visible page; in any other mode the window stays dark.
    void set_mode(std::uint8_t mode);
    // Presents the page when something visible changed value, or the window was exposed.
    void refresh(const platform::Vga& vga);

    // Waits in SDL for at most timeout_ms (-1: no limit) and files what arrived.
    void wait(int timeout_ms, Events& out);
    // Files every event SDL holds now, without waiting.
    void pump(Events& out);
    // The display server connection's descriptor when SDL talks X11 (-1 otherwise, and once the
    // display is gone). Once a pump has emptied SDL's and Xlib's queues, every new event arrives
    // through it, so the host can poll it with its own descriptors instead of waiting in SDL.
    int connection_fd() const { return lost_ ? -1 : connection_fd_; }
    // A pump is due: the connection has data, or something since the last pump (a present's
    // round trip) may have read events into Xlib's queue.
    bool pump_due(bool connection_ready) const { return connection_ready || maybe_queued_; }

    // The display went away (server ended, connection killed, window destroyed): the window
    // does nothing more, and the next pump files a quit.
    bool lost() const { return lost_; }
    // Xlib's handlers say the connection broke or our window was destroyed.
    void lost_by_x();
    // At the very end, with the line, its lock and the settings given back: a display that is
    // gone (or goes while SDL takes the window down) ends the process here with exit code 4,
    // reported, rather than entering SDL's teardown, which waits for ever on a dead X server.
    void tear_down_or_end(const Report& report);
    // Whether the connection to the display server has broken, by a look that never waits.
    bool connection_broken() const;

    // Milliseconds until a change held back by the present pacing may go out (-1: none held).
    int ms_to_held_present() const;

    // Who sees the page after each present (the host's watchers); null: nobody.
    void set_watchers(Watchers* watchers) { watchers_ = watchers; }

    std::uint32_t wake_event_type() const { return wake_event_type_; }
    std::uint64_t presents() const { return presents_; }
    // Page pixels sent to the display so far (a whole page counts 640 x 480 at any scale).
    std::uint64_t presented_pixels() const { return presented_pixels_; }
    // One refresh of the window's display (60 Hz where SDL does not know it).
    std::int64_t refresh_ns() const { return refresh_ns_; }
    // For the start line: the video driver, the window's size and the page's scale in it.
    std::string describe() const;

  private:
    PanelWindow() = default;
    void handle(const SDL_Event& e, Events& out);
    void toggle_fullscreen();
    void present(const PageRect* rects, int count, bool whole_window);
    void layout_for(int w, int h);
    void mark_lost();

    struct DestroyWindow {
        void operator()(SDL_Window* window) const;
    };
    std::unique_ptr<SDL_Window, DestroyWindow> window_;
    std::unique_ptr<WindowSurface> surface_;
    std::vector<std::uint32_t> pixels_;
    PageLayout layout_ = PageLayout::whole(640, 480, 1);
    PageScaler scaler_;
    std::vector<WindowRect> sent_;
    int whole_scale_ = 1;  // the whole scale asked for (or the largest that fits the screen)
    SDL_Rect screen_{0, 0, 640, 480};          // the screen's place and size, as the start found it
    int windowed_w_ = 640, windowed_h_ = 480;  // the window's size out of full screen
    bool fit_ = false;
    std::string driver_;
    std::uint32_t wake_event_type_ = 0;
    int connection_fd_ = -1;
    bool maybe_queued_ = true;
    bool held_ = false;  // a change waits for the pacing interval to pass
    std::uint64_t shown_change_ = ~std::uint64_t{0};
    bool graphics_ = false;
    bool exposed_ = true;
    bool fullscreen_ = false;
    bool enter_swallowed_ = false;  // the Enter of Alt+Enter: its release goes nowhere either
    bool lost_ = false;
    bool lost_filed_ = false;
    std::uint64_t presents_ = 0;
    std::uint64_t presented_pixels_ = 0;
    std::int64_t last_present_ns_ = 0;
    std::int64_t refresh_ns_ = 16'666'667;  // one refresh of the window's display
    InputTranslator input_;
    Watchers* watchers_ = nullptr;
    HostConfig config_;
};

}  // namespace r47::host
