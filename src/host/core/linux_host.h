// The host that binds the small PC to Linux: the serial ports, the tick from a monotonic clock,
// SIGINT/SIGTERM/SIGHUP as quit requests, the panel window, and one wait over all of them.
//
// The wait sleeps until the next tick the program will act on (the machine's hint), not every
// tick: the ticks in between are owed and handed over when the host wakes, each in its place
// among the bytes, so the program sees the same ticks in the same order. A byte that arrives
// while the host sleeps comes after every tick due before that moment; bytes found by a look
// that did not watch the line since the one before (a late look, a rest) come before the ticks
// due since then. Under a flood the line rests between looks: the host reads it on a grid, a
// tick divided into steps no shorter than a display refresh (and a thirtieth of a second), so it
// wakes once per picture, and the ticks fall on grid points, after every byte before them.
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

#include "host/core/event_queue.h"
#include "host/core/host_config.h"
#include "host/core/service_notify.h"
#include "host/fd.h"
#include "host/line/serial_port.h"
#include "host/watcher.h"
#include "platform/host.h"

namespace r47::host {

class PanelWindow;
class EventWatcher;

class LinuxHost : public platform::Host {
  public:
    explicit LinuxHost(HostConfig config);
    const HostConfig& config() const { return config_; }
    ~LinuxHost() override;
    LinuxHost(const LinuxHost&) = delete;
    LinuxHost& operator=(const LinuxHost&) = delete;

    void serial_configure(int com, const platform::LineSettings& settings) override;
    void serial_modem_lines(int com, bool dtr, bool rts) override;
    void serial_write(int com, std::uint8_t byte) override;
    platform::HostEvent next_event() override;
    bool wait() override;
    bool events_queued() const override { return !pending_.empty(); }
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

    // The program's own counts for R47CLCD_STATS, handed over by the entry point when the
    // program has ended: its main-loop passes and the pictures it drew.
    void set_program_counts(std::uint64_t passes, std::uint64_t pictures) {
        passes_ = passes;
        pictures_ = pictures;
    }

    // For tests and measurements.
    SerialPort& port(int com) { return *ports_[com == 2 ? 1 : 0]; }
    std::uint64_t waits() const { return waits_; }
    // Waits that slept (nothing was queued): the host's own wake-ups.
    std::uint64_t sleeps() const { return sleeps_; }
    // Something is queued for a later look (a tick owed, a byte or key behind a tick).
    bool has_pending() const { return !pending_.empty(); }
    // Looks at the line that found bytes, and those that came at the end of a rest.
    std::uint64_t line_looks() const { return line_looks_; }
    std::uint64_t rested_looks() const { return rested_looks_; }
    // The display's refresh interval: the line rests no shorter than this under a flood.
    void set_refresh_interval_ns(std::int64_t ns) { refresh_ns_ = ns > 0 ? ns : refresh_ns_; }
    std::uint64_t ticks_delivered() const { return ticks_delivered_; }
    std::uint64_t watchdog_feeds() const { return watchdog_.feeds(); }
    // When the tick timer started, on CLOCK_MONOTONIC.
    std::int64_t tick_start_ns() const { return tick_start_ns_; }
    static constexpr std::int64_t tick_ns = 54'925'402;  // 65,536 / 1,193,182 s
    // The one wait's descriptors: signals, timer, two ttys, the X connection, the watchers'.
    static constexpr int max_watcher_fds = 4;
    static constexpr int max_wait_fds = 5 + max_watcher_fds;

  private:
    // R47CLCD_STATS: the counters, one line of name=value, when the host ends.
    void write_stats() const;
    // The X server went away: give the ttys back before the process ends.
    static void display_lost();
    void collect();
    void pump_window();
    void take_signals();
    int watched_fds(int* fds, bool with_line) const;
    int wait_timeout_ms() const;
    // Ticks due by the moment t, counted from the timer's start.
    std::int64_t ticks_due_by(std::int64_t t) const { return (t - tick_start_ns_) / tick_ns; }
    // Queues the ticks due by t not queued yet.
    void owe_ticks_until(std::int64_t t);
    // Under a flood each picture costs two wake-ups, the look at the line and the display
    // server's answer to the present; more than 30 pictures a second show the eye nothing more.
    static constexpr std::int64_t min_flood_step_ns = 1'000'000'000 / 30;
    // The line's look grid: a tick divided into this many steps, each at least a refresh and
    // the shortest flood step long.
    int look_steps_per_tick() const;
    // The first point of the line's look grid after t.
    std::int64_t next_look_point(std::int64_t t) const;
    void looked_at_line(std::int64_t now, bool found_bytes);
    // When the host must wake without any descriptor: the next tick a pass acts on, or the end
    // of the line's rest (-1: nothing).
    std::int64_t wake_deadline_ns(std::int64_t now) const;
    void arm_timer(std::int64_t at_ns);

    HostConfig config_;
    sigset_t old_mask_{};
    Fd timer_fd_;
    Fd signal_fd_;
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
    std::uint64_t sleeps_ = 0;
    std::uint64_t ticks_delivered_ = 0;
    std::int64_t ticks_queued_ = 0;  // ticks 1..ticks_queued_ have been queued
    std::int64_t armed_ns_ = -1;     // what the timer is set to (-1: disarmed)
    // The line: when it was last read, and until when the last wait watched it (bytes that
    // woke the wait came at that moment).
    std::int64_t line_read_ns_ = 0;
    std::int64_t line_watched_ns_ = 0;
    // Under a flood: no look at the line before this moment (0: not resting).
    std::int64_t rest_until_ns_ = 0;
    std::int64_t last_bytes_ns_ = -1'000'000'000'000;
    std::int64_t refresh_ns_ = 1'000'000'000 / 60;
    std::uint64_t line_looks_ = 0;
    std::uint64_t rested_looks_ = 0;
    std::uint64_t passes_ = 0;
    std::uint64_t pictures_ = 0;
    Watchers watchers_;
    ServiceWatchdog watchdog_;
    const platform::Vga* vga_ = nullptr;  // the page last refreshed, for the stats
};

}  // namespace r47::host
