// The window that shows the panel: the visible page at 640 x 480 logical pixels, integer
// scaled, and the keyboard, mouse and fingers that work the terminal through it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/linux/host_config.h"
#include "host/linux/input_translator.h"
#include "platform/host.h"
#include "host/watcher.h"

struct SDL_Window;
union SDL_Event;

namespace r47::platform {
class Vga;
}

namespace r47::host {

class PanelWindow {
  public:
    using Events = std::deque<platform::HostEvent>;

    // Opens the window, or returns null with the reason in error (no display at all).
    // display_lost runs if the X server goes away under us: Xlib ends the process from inside
    // its own call then, so the host gets this one chance to give its devices back.
    static std::unique_ptr<PanelWindow> open(const HostConfig& config, void (*display_lost)(),
                                             std::string& error);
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
    // The display server connection's descriptor when SDL talks X11 (-1 otherwise). Once a pump
    // has emptied SDL's and Xlib's queues, every new event arrives through it, so the host can
    // poll it with its own descriptors instead of waiting inside SDL.
    int connection_fd() const { return connection_fd_; }
    // A pump is due: the connection has data, or something since the last pump (a present's
    // round trip) may have read events into Xlib's queue.
    bool pump_due(bool connection_ready) const { return connection_ready || maybe_queued_; }

    // Milliseconds until a change held back by the present pacing may go out (-1: none held).
    int ms_to_held_present() const;

    // Who sees the page after each present (the host's watchers); null: nobody.
    void set_watchers(Watchers* watchers) { watchers_ = watchers; }

    std::uint32_t wake_event_type() const { return wake_event_type_; }
    std::uint64_t presents() const { return presents_; }

  private:
    PanelWindow() = default;
    void handle(const SDL_Event& e, Events& out);
    void toggle_fullscreen();
    void present(int first_row, int last_row, bool whole_window);
    // Window coordinates to the page's logical ones; a point in the border left of or above
    // the page gives -1, one right of or below it a value past the page.
    int logical(int window, int offset) const {
        return window < offset ? -1 : (window - offset) / scale_;
    }
    void fit_to_surface(int w, int h);

    SDL_Window* window_ = nullptr;
    std::vector<std::uint32_t> pixels_;
    std::vector<std::uint32_t> scaled_row_;  // one page row widened to the scale
    // Where the page sits in the window: the largest whole scale that fits, centred.
    int surface_w_ = 0, surface_h_ = 0;
    int scale_ = 1, offset_x_ = 0, offset_y_ = 0;
    std::uint32_t wake_event_type_ = 0;
    int connection_fd_ = -1;
    bool maybe_queued_ = true;
    bool held_ = false;  // a change waits for the pacing interval to pass
    std::uint64_t shown_change_ = ~std::uint64_t{0};
    bool graphics_ = false;
    bool exposed_ = true;
    bool fullscreen_ = false;
    bool enter_swallowed_ = false;  // the Enter of Alt+Enter: its release goes nowhere either
    std::uint64_t presents_ = 0;
    std::uint64_t last_present_ms_ = 0;
    static constexpr std::uint64_t min_present_interval_ms = 40;
    InputTranslator input_;
    Watchers* watchers_ = nullptr;
};

}  // namespace r47::host
