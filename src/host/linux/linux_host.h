// The host that binds the small PC to Linux: the serial ports, the tick from a monotonic timer,
// SIGINT/SIGTERM/SIGHUP as quit requests, the panel window, and one wait over all of them.
//
// Without a window the wait is a plain poll() over the descriptors; on X11 the window adds its
// connection to that poll. With any other video driver SDL's queue has no descriptor: the main
// thread waits in SDL and an EventWatcher thread polls the descriptors and wakes it. The
// descriptors themselves are only ever read on the main thread.
#pragma once

#include <signal.h>

#include <cstdint>
#include <deque>
#include <memory>

#include "host/linux/event_queue.h"
#include "host/linux/host_config.h"
#include "host/linux/serial_port.h"
#include "host/watcher.h"
#include "platform/host.h"

namespace r47::host {

class PanelWindow;
class EventWatcher;

class LinuxHost : public platform::Host {
  public:
    explicit LinuxHost(HostConfig config);
    ~LinuxHost() override;
    LinuxHost(const LinuxHost&) = delete;
    LinuxHost& operator=(const LinuxHost&) = delete;

    void serial_configure(int com, const platform::LineSettings& settings) override;
    void serial_modem_lines(int com, bool dtr, bool rts) override;
    void serial_write(int com, std::uint8_t byte) override;
    platform::HostEvent next_event() override;
    bool wait() override;
    void delay_ms(unsigned ms) override;
    bool display_mode(std::uint8_t mode) override;
    void display_refresh(const platform::Vga& vga) override;
    void console_line(const char* text) override;

    // The watchers that look at the terminal from the host's side (live view, plant data).
    Watchers& watchers() { return watchers_; }

    // The display went away under the terminal (it then ends in order, with its own code).
    bool display_gone() const { return display_gone_; }
    // A quit signal came while the window was still being opened: nothing was shown.
    bool quit_before_window() const { return quit_before_window_; }

    // For tests and measurements.
    SerialPort& port(int com) { return *ports_[com == 2 ? 1 : 0]; }
    std::uint64_t waits() const { return waits_; }
    std::uint64_t ticks_delivered() const { return ticks_delivered_; }
    // When the tick timer started, on CLOCK_MONOTONIC.
    std::int64_t tick_start_ns() const { return tick_start_ns_; }
    static constexpr std::int64_t tick_ns = 54'925'402;  // 65,536 / 1,193,182 s

  private:
    // The X server went away: give the ttys back before the process ends.
    static void display_lost();
    void collect();
    void pump_window();
    void take_signals();
    int watched_fds(int* fds) const;
    int wait_timeout_ms() const;
    int ms_to_next_tick() const;

    HostConfig config_;
    sigset_t old_mask_{};
    int timer_fd_ = -1;
    int signal_fd_ = -1;
    std::int64_t tick_start_ns_ = 0;
    std::unique_ptr<SerialPort> ports_[2];
    std::unique_ptr<PanelWindow> window_;
    std::unique_ptr<EventWatcher> watcher_;
    bool no_display_ = false;
    bool display_gone_ = false;
    bool quit_before_window_ = false;
    bool quit_signalled_ = false;
    bool started_reported_ = false;
    EventQueue pending_;
    std::uint64_t waits_ = 0;
    std::uint64_t ticks_delivered_ = 0;
    Watchers watchers_;
};

}  // namespace r47::host
