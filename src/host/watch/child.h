// A watcher process's side: one loop that reads the terminal's wire, keeps the page's copy,
// beats the heartbeat and waits on the watcher's own descriptors, all on one thread.
//
// A watcher implements ChildWatcher and runs it:
//
//     int main(...) {
//         auto channel = ChildChannel::open(error);            // fds 3, 4, 5; maps the page
//         MyWatcher w(settings read now, files opened now);
//         lock_down(sandbox_for_my_watcher, error);            // no new privileges, seccomp
//         return run_child(*channel, w);
//     }
//
// Before each wait the loop asks the watcher for its descriptors (poll_fds) and its next
// deadline (poll_timeout_ms); after each wait it calls polled() with the watcher's entries, their
// revents filled (all zero after a timeout), then hands over what came on the wire: reports in
// order (report()), the page once per wake-up when it changed (page()). A callback must return
// soon: the heartbeat is written between them, and a loop that does not come round for
// heartbeat_missed_ms is ended and restarted by the terminal.
//
// SIGTERM, or the terminal closing the wire, asks the watcher to end: stop() is called once, the
// loop goes on (so a goodbye can be sent and acknowledged) until finished() says so or
// stop_grace_ms have passed, and run_child returns the exit code.
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/pass_report.h"
#include "host/watch/wire.h"
#include "host/watcher.h"

namespace r47::host::watch {

// The terminal gives a watcher at most a second to end; the watcher's own goodbye fits well
// inside it.
inline constexpr int stop_grace_ms = 500;

// Exit codes a watcher process ends with; the terminal restarts it after any other.
inline constexpr int exit_done = 0;      // asked to end, ended
inline constexpr int exit_settings = 2;  // its settings cannot be used: said, not restarted

class ChildWatcher {
  public:
    virtual ~ChildWatcher() = default;
    // A pass report, in the order the passes made them. dropped: how many the terminal could
    // not hand over before this one (this watcher was slow); the report is the latest state.
    virtual void report(const PassReport& /*r*/, std::uint32_t /*dropped*/) {}
    // The page changed: the whole page as the window last presented it, and the rectangle
    // that changed since the previous call. The view is valid until the callback returns.
    virtual void page(const PageView& /*page*/) {}
    // The watcher's own descriptors for the next wait, appended to fds.
    virtual void poll_fds(std::vector<pollfd>& /*fds*/) {}
    // Milliseconds until the watcher next needs to run without any descriptor (-1: none).
    virtual int poll_timeout_ms() { return -1; }
    // After every wait: the entries poll_fds added, revents filled.
    virtual void polled(std::span<const pollfd> /*fds*/) {}
    // The terminal ends: say goodbye. Called once.
    virtual void stop() {}
    // Nothing more to send after stop().
    virtual bool finished() { return true; }
};

// The descriptors the terminal handed over, checked and mapped.
class ChildChannel {
  public:
    // From fds 3, 4 and 5; null with the reason when they are not a watcher's.
    static std::unique_ptr<ChildChannel> open(std::string& error);
    ~ChildChannel();
    ChildChannel(const ChildChannel&) = delete;
    ChildChannel& operator=(const ChildChannel&) = delete;

    int wire() const { return wire_fd_; }
    int heartbeat() const { return heartbeat_fd_; }
    const std::uint8_t* page_region() const { return page_; }
    std::size_t page_region_size() const { return page_size_; }

  private:
    ChildChannel() = default;
    int wire_fd_ = -1;
    int heartbeat_fd_ = -1;
    const std::uint8_t* page_ = nullptr;
    std::size_t page_size_ = 0;
};

// What a watcher's process may still do once it runs: the system calls beyond the loop's own
// (read, write, poll, the clock, memory, signals, exit), and whether it may open files.
struct Sandbox {
    // Sockets: socket, connect, bind, listen, accept4, send/recv and options.
    bool network = false;
    // openat for reading only (the resolver reads /etc/hosts and friends at each look-up).
    bool read_files = false;
    // Further system calls by number.
    std::vector<int> extra;
};

// Drops what a watcher does not need: no new privileges, and a seccomp filter allowing only the
// loop's and the sandbox's system calls (a call outside it ends the process with one line naming
// the call). False with the reason when the kernel refuses.
bool lock_down(const Sandbox& sandbox, std::string& error);

// Runs the loop until the watcher has ended; returns the process's exit code.
int run_child(ChildChannel& channel, ChildWatcher& watcher);

// One line on standard error, "r47clcd: NAME: TEXT", as the terminal's own lines look.
void child_report(const std::string& line);

}  // namespace r47::host::watch
