#include "host/linux/service_notify.h"

#include <systemd/sd-daemon.h>

#include "link/receiver.h"

namespace r47::host {

namespace {

// As the screen shows it: down while the link-lost message is up (from the start until the
// controller's first frame, and about 5 s after its last).
bool link_up() { return link::comm_lost == 0; }

}  // namespace

void ServiceStatus::say_link() {
    link_ = link_up() ? 1 : 0;
    sd_notify(0, link_ ? "STATUS=panel up; controller link up"
                       : "STATUS=panel up; controller link down (no frames)");
}

void ServiceStatus::page_presented(const PageView& page) {
    if (ready_) return;
    // The window shows black while the display mode is set; the start is done once the panel
    // itself is on the screen.
    bool drawn = false;
    for (int r = 0; r < page.changed_count && !drawn; ++r) {
        const PageRect& c = page.changed[r];
        for (int y = c.y0; y < c.y1 && !drawn; ++y)
            for (int x = c.x0; x < c.x1 && !drawn; ++x)
                drawn = page.pixels[static_cast<std::size_t>(y) * page.width + x] != 0;
    }
    if (!drawn) return;
    ready_ = true;
    // The first picture is on the screen: the start is done.
    sd_notify(0, "READY=1");
    say_link();
}

void ServiceStatus::pass_done() {
    // Before the first picture the start is still under way; the link is said with READY.
    if (!ready_) return;
    if ((link_up() ? 1 : 0) != link_) say_link();
}

ServiceWatchdog::ServiceWatchdog(std::int64_t now_ns) {
    std::uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0) return;
    interval_ns_ = static_cast<std::int64_t>(usec) * 1000 / 2;
    due_ns_ = now_ns;
}

void ServiceWatchdog::feed_if_due(std::int64_t now_ns) {
    if (due_ns_ < 0 || now_ns < due_ns_) return;
    sd_notify(0, "WATCHDOG=1");
    ++feeds_;
    due_ns_ = now_ns + interval_ns_;
}

}  // namespace r47::host
