// SDL's event queue has no descriptor that poll() could watch, so while the window is open the
// main thread waits in SDL and this small thread watches the descriptors in its place (the
// ttys, the tick timer, the signals). When one of them becomes ready it pushes one wake event
// into SDL's queue and then waits to be armed again. It only looks: it reads nothing from the
// descriptors and touches no state of the program or of the host.
#pragma once

#include <poll.h>

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "host/fd.h"

namespace r47::host {

class EventWatcher {
  public:
    // wake_event_type: an SDL event type registered for the wake event.
    explicit EventWatcher(std::uint32_t wake_event_type);
    ~EventWatcher();
    EventWatcher(const EventWatcher&) = delete;
    EventWatcher& operator=(const EventWatcher&) = delete;

    // Watch these descriptors (POLLIN) until one is ready, then push one wake event.
    void arm(const std::vector<int>& fds);

  private:
    void run();

    std::uint32_t wake_event_type_;
    Fd control_fd_;  // eventfd: "the set changed, or stop"
    std::mutex mutex_;
    std::vector<int> fds_;   // guarded by mutex_
    bool stopping_ = false;  // guarded by mutex_
    std::thread thread_;
};

}  // namespace r47::host
