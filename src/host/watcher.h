// Watchers on the host's side: the live view and the plant publisher (and whatever a plant asks
// for next) look at what the terminal shows without ever touching it. On the main thread a
// watcher only takes the pass report and the presented page and hands them on; anything that
// talks to the network runs in a process of its own (watch/supervisor.h), so the main loop never
// waits for one.
//
// A watcher reads, never writes: after a pass it gets the pass report, after a present the page
// as the window showed it. Nothing from a watcher reaches the program's input.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/pass_report.h"

namespace r47::host {

// A rectangle of the 640 x 480 page in page pixels, half-open: [x0, x1) x [y0, y1).
struct PageRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The page as the window has just presented it: width x height pixels 0x00RRGGBB, row after
// row, and the rectangles that changed since the previous present (the whole page after a
// mode change, an expose or a palette change).
struct PageView {
    const std::uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    const PageRect* changed = nullptr;
    int changed_count = 0;
};

class Watcher {
  public:
    virtual ~Watcher() = default;
    // On the main thread after a pass has applied its frame: what the terminal now shows (the
    // pass's picture itself is drawn before the machine next sleeps). Must return at once.
    virtual void pass_done(const PassReport& /*report*/) {}
    // The window presented the page. Copy what is needed; the view is gone on return.
    virtual void page_presented(const PageView& /*page*/) {}
    // The terminal ends in order (Esc, a quit signal, the window closed, the display gone):
    // say goodbye and let the thread go. Not called when the process is killed.
    virtual void stop() {}
    // Called on every watcher before any stop(), so that all of them end at once: a watcher
    // process gets its SIGTERM here, and stop() waits for it within the same second.
    virtual void stop_begin() {}

    // Supervision, in the host's one wait: a descriptor to watch (-1: none; readable when the
    // watcher needs a look, e.g. its process ended), the next moment it must be looked at
    // (CLOCK_MONOTONIC ns, -1: none), and the look itself, after any wake-up.
    virtual int wait_fd() const { return -1; }
    virtual std::int64_t check_at_ns() const { return -1; }
    virtual void check(std::int64_t /*now_ns*/) {}
};

// The host's watchers, called in the order they were added.
class Watchers {
  public:
    void add(std::unique_ptr<Watcher> w) { list_.push_back(std::move(w)); }
    bool empty() const { return list_.empty(); }
    // Who builds the pass report: the program's entry point, the one place that reads the
    // program's state for the host.
    void set_report_source(std::function<void(PassReport&)> source) { source_ = std::move(source); }
    void pass_done() {
        if (list_.empty() || !source_) return;
        PassReport r;
        source_(r);
        for (auto& w : list_) w->pass_done(r);
    }
    // Up to max descriptors to watch; returns how many.
    int wait_fds(int* fds, int max) const {
        int n = 0;
        for (const auto& w : list_)
            if (int fd = w->wait_fd(); fd >= 0 && n < max) fds[n++] = fd;
        return n;
    }
    std::int64_t check_at_ns() const {
        std::int64_t at = -1;
        for (const auto& w : list_)
            if (std::int64_t t = w->check_at_ns(); t >= 0 && (at < 0 || t < at)) at = t;
        return at;
    }
    void check(std::int64_t now_ns) {
        for (auto& w : list_) w->check(now_ns);
    }
    void page_presented(const PageView& page) {
        for (auto& w : list_) w->page_presented(page);
    }
    void stop() {
        for (auto& w : list_) w->stop_begin();
        for (auto& w : list_) w->stop();
    }

  private:
    std::vector<std::unique_ptr<Watcher>> list_;
    std::function<void(PassReport&)> source_;
};

}  // namespace r47::host
