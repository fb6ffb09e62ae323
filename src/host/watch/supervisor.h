// The terminal's side of a watcher process: it starts the watcher (the helper program
// r47clcd-watch with the watcher's name), feeds it over the wire (wire.h) without ever waiting,
// and looks after it from the host's one wait: an exit (its pidfd), a missed heartbeat, a
// process that spins (more CPU than its share) or grows (more memory than its limit). Each is
// said in one line, the process is killed if it still runs, and started again after a back-off
// that doubles up to a minute (a watcher that ran a good while starts from the first step).
//
// At the terminal's end: SIGTERM, and SIGKILL once the grace is up; never more than a second.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/fd.h"
#include "host/report.h"
#include "host/watch/wire.h"
#include "host/watcher.h"

namespace r47::host::watch {

struct ProcessLimits {
    // Address space (RLIMIT_AS), where the build allows it (a sanitizer's shadow needs terabytes
    // of it); 0: none.
    std::uint64_t address_space = 0;
    // Resident memory the terminal lets it keep, checked at every look.
    std::uint64_t resident = 0;
    // CPU share over the last check_period: above it the watcher spins.
    double cpu_share = 0.5;
};

struct WatcherSetup {
    std::string name;     // "plant", "view": the helper's argument
    std::string title;    // what its lines call it ("plant publisher"); the name when empty
    std::string program;  // the helper program's path
    std::vector<std::string> args;  // after the name
    ProcessLimits limits;
};

// Where the helper program is: beside the terminal's own executable, else the installed place.
std::string watcher_program_path();

class WatcherProcess final : public Watcher {
  public:
    using Report = host::Report;
    WatcherProcess(WatcherSetup setup, Report report);
    ~WatcherProcess() override;
    WatcherProcess(const WatcherProcess&) = delete;
    WatcherProcess& operator=(const WatcherProcess&) = delete;

    void pass_done(const PassReport& report) override;
    void page_presented(const PageView& page) override;
    void stop_begin() override;
    void stop() override;
    int wait_fd() const override { return pidfd_.get(); }
    std::int64_t check_at_ns() const override;
    void check(std::int64_t now_ns) override;

    // For tests and the stats.
    pid_t pid() const { return pid_; }
    std::uint64_t starts() const { return starts_; }
    std::uint64_t dropped_reports() const { return dropped_reports_total_; }
    std::uint64_t dropped_pages() const { return dropped_pages_total_; }

    static constexpr std::int64_t check_period_ns = 2'000'000'000;
    static constexpr int first_backoff_ms = 1000;
    static constexpr int max_backoff_ms = 60'000;
    // A watcher that ran this long before it ended starts again from the first back-off step.
    static constexpr std::int64_t healthy_run_ns = 60'000'000'000;
    static constexpr int stop_wait_ms = 700;

  private:
    const std::string& title() const { return setup_.title.empty() ? setup_.name : setup_.title; }
    bool start(std::int64_t now_ns);
    void ended(const std::string& why, std::int64_t now_ns);
    void kill_now();
    bool send(RecordKind kind, const void* body, std::size_t size, std::uint32_t& dropped);
    void flush_pending();
    bool reap(int& status);

    WatcherSetup setup_;
    Report report_;
    // The page, shared with every process this watcher starts; written here only.
    Fd page_memfd_;
    std::uint8_t* page_ = nullptr;
    std::uint64_t page_seq_ = 0;
    // This process's channel.
    pid_t pid_ = -1;
    Fd pidfd_;
    Fd wire_fd_;       // write end
    Fd heartbeat_fd_;  // read end
    std::int64_t started_ns_ = 0;
    std::int64_t last_beat_ns_ = 0;
    std::int64_t next_check_ns_ = -1;
    std::int64_t restart_at_ns_ = -1;
    std::int64_t last_cpu_ns_ = 0, last_cpu_at_ns_ = 0;
    int backoff_ms_ = first_backoff_ms;
    bool stopped_ = false;
    std::int64_t stop_by_ns_ = 0;
    std::vector<pid_t> zombies_;  // killed, not reaped yet
    bool given_up_ = false;
    std::uint64_t starts_ = 0;
    // What did not fit into the wire yet: the latest report and the page's changed union.
    PassReport last_report_{};
    bool have_report_ = false;
    bool report_pending_ = false;
    PageRect page_pending_{};
    int page_w_ = 0, page_h_ = 0;
    bool page_note_pending_ = false;
    std::uint32_t dropped_reports_ = 0, dropped_pages_ = 0;
    std::uint64_t dropped_reports_total_ = 0, dropped_pages_total_ = 0;
};

}  // namespace r47::host::watch
