#include "host/watch/supervisor.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/fd.h"
#include "host/watch/child.h"

extern char** environ;

#ifndef F_SEAL_FUTURE_WRITE
#define F_SEAL_FUTURE_WRITE 0x0010
#endif

namespace r47::host::watch {

namespace {

std::int64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

int pidfd_open(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

std::string seconds_text(int ms) {
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    char t[32];
    std::snprintf(t, sizeof t, "%.1f s", ms / 1000.0);
    return t;
}

std::string exit_text(int status) {
    if (WIFEXITED(status)) return "ended with code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* name = sigabbrev_np(sig);
        return std::string("was killed by SIG") +
               (name != nullptr ? name : std::to_string(sig).c_str());
    }
    return "ended";
}

// Resident memory of a process, from /proc; 0 when it cannot be read.
std::uint64_t resident_bytes(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
    const Fd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) return 0;
    char text[128] = {};
    const ssize_t got = read(fd.get(), text, sizeof text - 1);
    if (got <= 0) return 0;
    unsigned long long size = 0, resident = 0;
    if (std::sscanf(text, "%llu %llu", &size, &resident) != 2) return 0;
    return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// A pipe for the wire or the heartbeat; false with errno set when there is none.
bool make_pipe(Fd& read_end, Fd& write_end) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    read_end.reset(ends[0]);
    write_end.reset(ends[1]);
    return true;
}

}  // namespace

std::string watcher_program_path() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = '\0';
        std::string dir(self);
        dir.erase(dir.rfind('/') + 1);
        const std::string beside = dir + "r47clcd-watch";
        if (access(beside.c_str(), X_OK) == 0) return beside;
    }
#ifdef R47_WATCH_INSTALLED
    return R47_WATCH_INSTALLED;
#else
    return "/usr/libexec/r47clcd/r47clcd-watch";
#endif
}

WatcherProcess::WatcherProcess(WatcherSetup setup, Report report)
    : setup_(std::move(setup)), report_(std::move(report)) {
    page_memfd_.reset(
        static_cast<int>(memfd_create("r47clcd-page", MFD_CLOEXEC | MFD_ALLOW_SEALING)));
    if (page_memfd_ && ftruncate(page_memfd_.get(), page_bytes) == 0) {
        void* m =
            mmap(nullptr, page_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, page_memfd_.get(), 0);
        if (m != MAP_FAILED) page_ = static_cast<std::uint8_t*>(m);
    }
    // The watchers map it, never write it: sealed once this side's mapping is made.
    if (page_ != nullptr)
        fcntl(page_memfd_.get(), F_ADD_SEALS,
              F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_FUTURE_WRITE | F_SEAL_SEAL);
    if (page_ == nullptr) {
        report_(Priority::warning, setup_.name + ": cannot make the page's shared memory (" +
                                       std::strerror(errno) + "); not started");
        given_up_ = true;
        return;
    }
    start(now_ns());
}

WatcherProcess::~WatcherProcess() {
    stop_begin();
    stop();
    if (page_ != nullptr) munmap(page_, page_bytes);
}

bool WatcherProcess::start(std::int64_t now) {
    restart_at_ns_ = -1;
    Fd wire_read, wire_write, beat_read, beat_write;
    if (!make_pipe(wire_read, wire_write) || !make_pipe(beat_read, beat_write)) {
        report_(Priority::warning, setup_.name + ": cannot start (" + std::strerror(errno) + ")");
        restart_at_ns_ = now + std::int64_t{backoff_ms_} * 1'000'000;
        return false;
    }
    Fd null_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
    // Everything the child needs is made before the fork: after it, only system calls.
    std::vector<std::string> words{setup_.program, setup_.name};
    words.insert(words.end(), setup_.args.begin(), setup_.args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::uint64_t as_limit = setup_.limits.address_space;
    const pid_t parent = getpid();
    sigset_t none;
    sigemptyset(&none);

    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        if (as_limit != 0) {
            rlimit r{as_limit, as_limit};
            setrlimit(RLIMIT_AS, &r);
        }
        // Above every target first, so that no dup2 lands on its own source.
        const int from[5] = {null_fd.get(), null_fd.get(), wire_read.get(), page_memfd_.get(),
                             beat_write.get()};
        int high[5];
        for (int i = 0; i < 5; ++i) high[i] = fcntl(from[i], F_DUPFD_CLOEXEC, 16);
        for (int i = 0; i < 5; ++i)
            if (high[i] < 0 || dup2(high[i], i == 0 ? 0 : i == 1 ? 1 : i + 1) < 0) _exit(127);
        close_range(6, ~0U, 0);
        signal(SIGPIPE, SIG_DFL);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    // The child's ends are its own: let go of here at once, so that its end shows on ours.
    null_fd.reset();
    wire_read.reset();
    beat_write.reset();
    if (pid < 0) {
        report_(Priority::warning, setup_.name + ": cannot start (" + std::strerror(errno) + ")");
        restart_at_ns_ = now + std::int64_t{backoff_ms_} * 1'000'000;
        return false;
    }
    pid_ = pid;
    pidfd_.reset(pidfd_open(pid));
    wire_fd_ = std::move(wire_write);
    heartbeat_fd_ = std::move(beat_read);
    started_ns_ = now;
    last_beat_ns_ = now;
    next_check_ns_ = now + check_period_ns;
    last_cpu_ns_ = 0;
    last_cpu_at_ns_ = now;
    ++starts_;
    dropped_reports_ = dropped_pages_ = 0;

    Hello hello;
    hello.page_width = page_max_width;
    hello.page_height = page_max_height;
    hello.page_offset = sizeof(PageHeader);
    hello.page_bytes = page_bytes;
    std::uint32_t none_dropped = 0;
    send(RecordKind::hello, &hello, sizeof hello, none_dropped);
    // A watcher started again catches up at once: the latest report, the whole page.
    report_pending_ = have_report_;
    if (page_w_ > 0) {
        page_pending_ = {0, 0, page_w_, page_h_};
        page_note_pending_ = true;
    }
    flush_pending();
    return true;
}

bool WatcherProcess::send(RecordKind kind, const void* body, std::size_t size,
                          std::uint32_t& dropped) {
    if (!wire_fd_) return false;
    WireRecord rec;
    rec.kind = static_cast<std::uint16_t>(kind);
    rec.dropped = dropped;
    std::memcpy(&rec.body, body, std::min(size, sizeof rec.body));
    const ssize_t w = write(wire_fd_.get(), &rec, sizeof rec);
    if (w == static_cast<ssize_t>(sizeof rec)) {
        dropped = 0;
        return true;
    }
    if (dropped != ~0u) ++dropped;
    return false;
}

void WatcherProcess::flush_pending() {
    if (!wire_fd_) return;
    if (report_pending_) {
        if (send(RecordKind::report, &last_report_, sizeof last_report_, dropped_reports_))
            report_pending_ = false;
        else
            ++dropped_reports_total_;
    }
    if (page_note_pending_) {
        PageNote note;
        note.width = page_w_;
        note.height = page_h_;
        note.changed = page_pending_;
        note.page_seq = page_seq_;
        if (send(RecordKind::page, &note, sizeof note, dropped_pages_)) {
            page_note_pending_ = false;
            page_pending_ = {};
        } else {
            ++dropped_pages_total_;
        }
    }
}

void WatcherProcess::pass_done(const PassReport& r) {
    if (have_report_ && r.same_state(last_report_)) return;
    last_report_ = r;
    have_report_ = true;
    report_pending_ = true;
    flush_pending();
}

void WatcherProcess::page_presented(const PageView& page) {
    if (page_ == nullptr || page.pixels == nullptr || page.width <= 0 || page.height <= 0 ||
        page.width > page_max_width || page.height > page_max_height)
        return;
    auto* header = reinterpret_cast<PageHeader*>(page_);
    auto* pixels = reinterpret_cast<std::uint32_t*>(page_ + sizeof(PageHeader));
    const bool resized = page.width != page_w_ || page.height != page_h_;
    PageRect changed{};
    __atomic_store_n(&header->seq, ++page_seq_, __ATOMIC_RELAXED);  // odd: being written
    page_fence(__ATOMIC_RELEASE);
    auto copy_rect = [&](PageRect r) {
        r = rect_clamp(r, page.width, page.height);
        for (int y = r.y0; y < r.y1; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * page.width + r.x0;
            std::memcpy(pixels + at, page.pixels + at,
                        static_cast<std::size_t>(r.x1 - r.x0) * sizeof(std::uint32_t));
        }
        changed = rect_union(changed, r);
    };
    if (resized) {
        copy_rect({0, 0, page.width, page.height});
    } else {
        for (int i = 0; i < page.changed_count; ++i) copy_rect(page.changed[i]);
    }
    __atomic_store_n(&header->width, page.width, __ATOMIC_RELAXED);
    __atomic_store_n(&header->height, page.height, __ATOMIC_RELAXED);
    __atomic_store_n(&header->seq, ++page_seq_, __ATOMIC_RELEASE);  // even: stable
    page_w_ = page.width;
    page_h_ = page.height;
    if (rect_empty(changed)) return;
    page_pending_ = rect_union(page_pending_, changed);
    page_note_pending_ = true;
    flush_pending();
}

std::int64_t WatcherProcess::check_at_ns() const {
    if (pid_ > 0) return next_check_ns_;
    return restart_at_ns_;
}

bool WatcherProcess::reap(int& status) {
    if (pid_ <= 0) return false;
    return waitpid(pid_, &status, WNOHANG) == pid_;
}

void WatcherProcess::kill_now() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    // A killed process is gone within moments; one stuck in the kernel is reaped later.
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        if (pidfd_) {
            pollfd p{pidfd_.get(), POLLIN, 0};
            poll(&p, 1, 2);
        } else {
            usleep(2000);
        }
    }
    zombies_.push_back(pid_);
    pid_ = -1;
}

void WatcherProcess::ended(const std::string& why, std::int64_t now) {
    kill_now();
    for (Fd* fd : {&pidfd_, &wire_fd_, &heartbeat_fd_}) fd->reset();
    pid_ = -1;
    next_check_ns_ = -1;
    if (stopped_) return;
    if (now - started_ns_ >= healthy_run_ns) backoff_ms_ = first_backoff_ms;
    restart_at_ns_ = now + std::int64_t{backoff_ms_} * 1'000'000;
    report_(Priority::warning,
            title() + ": " + why + "; starting again in " + seconds_text(backoff_ms_));
    backoff_ms_ = std::min(backoff_ms_ * 2, max_backoff_ms);
}

void WatcherProcess::check(std::int64_t now) {
    for (auto it = zombies_.begin(); it != zombies_.end();) {
        int status = 0;
        if (waitpid(*it, &status, WNOHANG) != 0)
            it = zombies_.erase(it);
        else
            ++it;
    }
    if (stopped_ || given_up_) return;
    if (pid_ <= 0) {
        if (restart_at_ns_ >= 0 && now >= restart_at_ns_) start(now);
        return;
    }
    int status = 0;
    if (reap(status)) {
        pid_ = -1;
        if (WIFEXITED(status) && WEXITSTATUS(status) == exit_settings) {
            // It said why; starting it again would say the same.
            for (Fd* fd : {&pidfd_, &wire_fd_, &heartbeat_fd_}) fd->reset();
            given_up_ = true;
            return;
        }
        ended(exit_text(status), now);
        return;
    }
    flush_pending();
    if (now < next_check_ns_) return;
    next_check_ns_ = now + check_period_ns;

    char beats[256];
    bool beat = false;
    while (read(heartbeat_fd_.get(), beats, sizeof beats) > 0) beat = true;
    if (beat) last_beat_ns_ = now;
    if (now - last_beat_ns_ >= std::int64_t{heartbeat_missed_ms} * 1'000'000) {
        ended("no heartbeat for " + seconds_text(heartbeat_missed_ms) + "; killed", now);
        return;
    }
    clockid_t cpu_clock;
    timespec cpu{};
    if (clock_getcpuclockid(pid_, &cpu_clock) == 0 && clock_gettime(cpu_clock, &cpu) == 0) {
        const std::int64_t used = std::int64_t{cpu.tv_sec} * 1'000'000'000 + cpu.tv_nsec;
        // The first look covers the start (loading, settings): not held against it.
        if (last_cpu_ns_ != 0 && now > last_cpu_at_ns_) {
            const double share = static_cast<double>(used - last_cpu_ns_) /
                                 static_cast<double>(now - last_cpu_at_ns_);
            if (share > setup_.limits.cpu_share) {
                ended("spinning (" + std::to_string(static_cast<int>(share * 100 + 0.5)) +
                          " % of a core); killed",
                      now);
                return;
            }
        }
        last_cpu_ns_ = used;
        last_cpu_at_ns_ = now;
    }
    if (setup_.limits.resident != 0) {
        const std::uint64_t rss = resident_bytes(pid_);
        if (rss > setup_.limits.resident) {
            ended("grew to " + std::to_string(rss >> 20) + " MB (limit " +
                      std::to_string(setup_.limits.resident >> 20) + " MB); killed",
                  now);
            return;
        }
    }
}

void WatcherProcess::stop_begin() {
    if (stopped_) return;
    stopped_ = true;
    if (pid_ > 0) kill(pid_, SIGTERM);
    stop_by_ns_ = now_ns() + std::int64_t{stop_wait_ms} * 1'000'000;
}

void WatcherProcess::stop() {
    stop_begin();
    if (pid_ > 0) {
        int status = 0;
        bool gone = false;
        while (!(gone = reap(status))) {
            const std::int64_t left = stop_by_ns_ - now_ns();
            if (left <= 0) break;
            const int ms = static_cast<int>((left + 999'999) / 1'000'000);
            if (pidfd_) {
                pollfd p{pidfd_.get(), POLLIN, 0};
                poll(&p, 1, ms);
            } else {
                usleep(static_cast<useconds_t>(std::min(ms, 10)) * 1000);
            }
        }
        if (gone)
            pid_ = -1;
        else
            kill_now();
    }
    for (Fd* fd : {&pidfd_, &wire_fd_, &heartbeat_fd_}) fd->reset();
}

}  // namespace r47::host::watch
