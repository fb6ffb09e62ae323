#include "host/window/event_watcher.h"

#include <SDL.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace r47::host {

EventWatcher::EventWatcher(std::uint32_t wake_event_type) : wake_event_type_(wake_event_type) {
    control_fd_.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    // The thread inherits the blocked signal mask of the thread that starts it, so signals keep
    // going to the host's signalfd and never to this thread.
    thread_ = std::thread([this] { run(); });
}

EventWatcher::~EventWatcher() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    std::uint64_t one = 1;
    ssize_t n = write(control_fd_.get(), &one, sizeof one);
    (void)n;
    if (thread_.joinable()) thread_.join();
}

void EventWatcher::arm(const std::vector<int>& fds) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fds_ = fds;
    }
    std::uint64_t one = 1;
    ssize_t n = write(control_fd_.get(), &one, sizeof one);
    (void)n;
}

void EventWatcher::run() {
    std::vector<pollfd> watched;
    bool armed = false;
    for (;;) {
        watched.clear();
        watched.push_back({control_fd_.get(), POLLIN, 0});
        if (armed) {
            std::lock_guard<std::mutex> lock(mutex_);
            for (int fd : fds_) watched.push_back({fd, POLLIN, 0});
        }
        int r = poll(watched.data(), watched.size(), -1);
        if (r < 0) continue;  // EINTR
        if (watched[0].revents & POLLIN) {
            std::uint64_t count = 0;
            ssize_t n = read(control_fd_.get(), &count, sizeof count);
            (void)n;
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            armed = true;
            continue;
        }
        // Something is ready (data, a tick, a signal, or a hang-up): wake the main thread once
        // and wait until it has looked and armed us again, so a ready descriptor cannot make
        // either thread spin.
        SDL_Event e{};
        e.type = wake_event_type_;
        SDL_PushEvent(&e);
        armed = false;
    }
}

}  // namespace r47::host
