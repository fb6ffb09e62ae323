#include "host/core/service_notify.h"

#include <pthread.h>
#include <signal.h>
#include <systemd/sd-daemon.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace r47::host {

namespace {

// sd_notify's send blocks while the service manager's queue is full (a manager that is busy,
// or hung): the messages go out from a thread of their own, and the main loop only leaves them
// in a one-place box, never waiting. What is not sent yet is merged: the latest STATUS, one
// WATCHDOG. The thread is never joined: at the end of the process it may still be stuck in a
// send, and it ends with the process.
class Outbox {
  public:
    // nullptr when no service manager listens (no NOTIFY_SOCKET).
    static Outbox* get() {
        static Outbox* box = [] {
            const char* s = std::getenv("NOTIFY_SOCKET");
            return s != nullptr && *s != '\0' ? new Outbox() : nullptr;
        }();
        return box;
    }
    void post(bool ready, const char* status, bool watchdog) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ready_ = ready_ || ready;
            if (status != nullptr) status_ = status;
            watchdog_ = watchdog_ || watchdog;
        }
        wake_.notify_one();
    }

  private:
    Outbox() {
        // The thread takes no signal: they are the main loop's, through its signalfd.
        sigset_t all, was;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &was);
        std::thread([this] { run(); }).detach();
        pthread_sigmask(SIG_SETMASK, &was, nullptr);
    }
    void run() {
        for (;;) {
            std::string message;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return ready_ || watchdog_ || !status_.empty(); });
                if (ready_) message += "READY=1\n";
                if (!status_.empty()) message += "STATUS=" + status_ + "\n";
                if (watchdog_) message += "WATCHDOG=1\n";
                ready_ = watchdog_ = false;
                status_.clear();
            }
            sd_notify(0, message.c_str());
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool ready_ = false;
    bool watchdog_ = false;
    std::string status_;
};

const char* link_status(bool up) {
    return up ? "panel up; controller link up" : "panel up; controller link down (no frames)";
}

}  // namespace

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
    link_ = seen_link_;
    if (Outbox* box = Outbox::get()) box->post(true, link_status(link_ == 1), false);
}

void ServiceStatus::pass_done(const PassReport& report) {
    // As the screen shows it: down while the link-lost message is up (from the start until the
    // controller's first frame, and about 5 s after its last).
    seen_link_ = report.link_up != 0 ? 1 : 0;
    // Before the first picture the start is still under way; the link is said with READY.
    if (!ready_ || seen_link_ == link_) return;
    link_ = seen_link_;
    if (Outbox* box = Outbox::get()) box->post(false, link_status(link_ == 1), false);
}

void ServiceWatchdog::start(std::int64_t now_ns) {
    std::uint64_t usec = 0;
    if (Outbox::get() == nullptr || sd_watchdog_enabled(0, &usec) <= 0 || usec == 0) return;
    interval_ns_ = static_cast<std::int64_t>(usec) * 1000 / 2;
    due_ns_ = now_ns;
}

void ServiceWatchdog::feed_if_due(std::int64_t now_ns) {
    if (due_ns_ < 0 || now_ns < due_ns_) return;
    Outbox::get()->post(false, nullptr, true);
    ++feeds_;
    due_ns_ = now_ns + interval_ns_;
}

}  // namespace r47::host
