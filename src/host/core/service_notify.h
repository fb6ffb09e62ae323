// The terminal under systemd: it tells the service manager when the panel is up (READY=1, once
// the window has shown its first picture), what the controller's link does (STATUS=, on each
// change), and that its main loop is alive (WATCHDOG=1), through libsystemd's sd_notify. Started
// any other way (no NOTIFY_SOCKET, no WATCHDOG_USEC) nothing is sent and nothing wakes.
#pragma once

#include <cstdint>

#include "host/watcher.h"

namespace r47::host {

// READY and STATUS: a watcher, since both follow what the operator sees. What goes to the
// service manager never holds up the main loop (a thread of its own sends it).
class ServiceStatus : public Watcher {
  public:
    void pass_done(const PassReport& report) override;
    void page_presented(const PageView& page) override;

  private:
    bool ready_ = false;
    int link_ = -1;  // as last said; -1: not said yet
    int seen_link_ = 0;
};

// The watchdog, fed from the host's main loop at half the period the unit gives
// (WatchdogSec=): a main loop that stops turning stops feeding it, and systemd restarts the
// terminal. The feed rides on the host's wake-ups: the host only wakes for it when nothing else
// woke it for half a period.
class ServiceWatchdog {
  public:
    // From WATCHDOG_USEC (and WATCHDOG_PID, when it names another process: not ours to feed);
    // once the host blocks its signals.
    void start(std::int64_t now_ns);
    // When the next feed is due, on CLOCK_MONOTONIC; -1: no watchdog.
    std::int64_t due_ns() const { return due_ns_; }
    void feed_if_due(std::int64_t now_ns);
    std::uint64_t feeds() const { return feeds_; }

  private:
    std::int64_t interval_ns_ = 0;
    std::int64_t due_ns_ = -1;
    std::uint64_t feeds_ = 0;
};

}  // namespace r47::host
