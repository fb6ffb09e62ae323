#include "host/watch/child.h"

#include <errno.h>
#include <fcntl.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/fd.h"

namespace r47::host::watch {

namespace {

std::int64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1'000'000;
}

// A call outside the filter: say which, and end. Only async-signal-safe calls here.
void on_sigsys(int, siginfo_t* info, void*) {
    char line[96] = "r47clcd: watcher: system call ";
    std::size_t n = std::strlen(line);
    int nr = info->si_syscall;
    char digits[12];
    int d = 0;
    if (nr < 0) nr = 0;
    do {
        digits[d++] = static_cast<char>('0' + nr % 10);
        nr /= 10;
    } while (nr > 0 && d < 11);
    while (d > 0) line[n++] = digits[--d];
    const char tail[] = " is outside its sandbox; ending\n";
    std::memcpy(line + n, tail, sizeof tail - 1);
    n += sizeof tail - 1;
    ssize_t w = write(2, line, n);
    (void)w;
    _exit(70);
}

bool allow(scmp_filter_ctx ctx, int nr) {
    // A number this architecture lacks (open on arm64) is no error.
    if (nr < 0) return true;
    return seccomp_rule_add(ctx, SCMP_ACT_ALLOW, nr, 0) == 0;
}

}  // namespace

void child_report(Priority priority, const std::string& line) {
    report_to_stderr(priority, line);
}

std::unique_ptr<ChildChannel> ChildChannel::open(std::string& error) {
    std::unique_ptr<ChildChannel> c(new ChildChannel());
    struct stat st {};
    if (fstat(wire_fd, &st) != 0 || !S_ISFIFO(st.st_mode) || fstat(heartbeat_fd, &st) != 0 ||
        !S_ISFIFO(st.st_mode)) {
        error = "watcher: started without the terminal's wire (fds 3 and 5 are no pipes)";
        return nullptr;
    }
    if (fstat(page_fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) < page_bytes) {
        error = "watcher: started without the terminal's page (fd 4)";
        return nullptr;
    }
    void* m = mmap(nullptr, page_bytes, PROT_READ, MAP_SHARED, page_fd, 0);
    if (m == MAP_FAILED) {
        error = std::string("watcher: cannot map the page: ") + std::strerror(errno);
        return nullptr;
    }
    // The page came by its number when the process started, and nothing here holds it: the
    // mapping is all this process needs of it.
    close(page_fd);
    fcntl(wire_fd, F_SETFL, fcntl(wire_fd, F_GETFL) | O_NONBLOCK);
    fcntl(heartbeat_fd, F_SETFL, fcntl(heartbeat_fd, F_GETFL) | O_NONBLOCK);
    c->wire_fd_ = wire_fd;
    c->heartbeat_fd_ = heartbeat_fd;
    c->page_ = static_cast<const std::uint8_t*>(m);
    c->page_size_ = page_bytes;
    return c;
}

ChildChannel::~ChildChannel() {
    if (page_ != nullptr) munmap(const_cast<std::uint8_t*>(page_), page_size_);
}

bool lock_down(const Sandbox& sandbox, std::string& error) {
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        error = std::string("watcher: cannot drop privileges: ") + std::strerror(errno);
        return false;
    }
    struct sigaction sa {};
    sa.sa_sigaction = on_sigsys;
    sa.sa_flags = SA_SIGINFO;
    sigaction(SIGSYS, &sa, nullptr);

    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_TRAP);
    if (ctx == nullptr) {
        error = "watcher: cannot set up the system call filter";
        return false;
    }
    // The loop, memory, signals, time and the end.
    const int base[] = {
        SCMP_SYS(read),
        SCMP_SYS(write),
        SCMP_SYS(readv),
        SCMP_SYS(writev),
        SCMP_SYS(close),
        SCMP_SYS(poll),
        SCMP_SYS(ppoll),
        SCMP_SYS(fcntl),
        SCMP_SYS(fstat),
        SCMP_SYS(newfstatat),
        SCMP_SYS(lseek),
        SCMP_SYS(clock_gettime),
        SCMP_SYS(clock_nanosleep),
        SCMP_SYS(nanosleep),
        SCMP_SYS(gettimeofday),
        SCMP_SYS(getpid),
        SCMP_SYS(gettid),
        SCMP_SYS(getppid),
        SCMP_SYS(brk),
        SCMP_SYS(mmap),
        SCMP_SYS(munmap),
        SCMP_SYS(mremap),
        SCMP_SYS(mprotect),
        SCMP_SYS(madvise),
        SCMP_SYS(futex),
        SCMP_SYS(rt_sigreturn),
        SCMP_SYS(rt_sigprocmask),
        SCMP_SYS(rt_sigaction),
        SCMP_SYS(sigaltstack),
        SCMP_SYS(restart_syscall),
        SCMP_SYS(exit),
        SCMP_SYS(exit_group),
        SCMP_SYS(tgkill),
        SCMP_SYS(getrandom),
        SCMP_SYS(sched_yield),
        SCMP_SYS(uname),
        SCMP_SYS(getuid),
        SCMP_SYS(geteuid),
        SCMP_SYS(getgid),
        SCMP_SYS(getegid),
        SCMP_SYS(rseq),
        SCMP_SYS(set_robust_list),
        SCMP_SYS(signalfd4),
        SCMP_SYS(signalfd),
        // Their names on 32-bit boards (armhf); a name an architecture lacks is skipped.
        SCMP_SYS(fstat64),
        SCMP_SYS(fstatat64),
        SCMP_SYS(_llseek),
        SCMP_SYS(mmap2),
        SCMP_SYS(fcntl64),
        SCMP_SYS(clock_gettime64),
        SCMP_SYS(clock_nanosleep_time64),
        SCMP_SYS(ppoll_time64),
        SCMP_SYS(futex_time64),
        SCMP_SYS(sigreturn),
        SCMP_SYS(getuid32),
        SCMP_SYS(geteuid32),
        SCMP_SYS(getgid32),
        SCMP_SYS(getegid32),
#ifdef R47_SANITIZED
        // The sanitizers' own runtime: its reports, and the leak check at exit (which stops the
        // process's threads from a helper it clones, and reads its own maps).
        SCMP_SYS(clone),
        SCMP_SYS(clone3),
        SCMP_SYS(ptrace),
        SCMP_SYS(wait4),
        SCMP_SYS(prctl),
        SCMP_SYS(openat),
        SCMP_SYS(open),
        SCMP_SYS(readlink),
        SCMP_SYS(readlinkat),
        SCMP_SYS(getdents64),
        SCMP_SYS(sched_getaffinity),
        SCMP_SYS(prlimit64),
        SCMP_SYS(getrlimit),
        SCMP_SYS(setrlimit),
        SCMP_SYS(pipe2),
        SCMP_SYS(dup2),
        SCMP_SYS(dup3),
        SCMP_SYS(execve),
        SCMP_SYS(kill),
        SCMP_SYS(statx),
        SCMP_SYS(pread64),
        SCMP_SYS(sysinfo),
        SCMP_SYS(mincore),
        SCMP_SYS(getpgid),
        SCMP_SYS(unlink),
#endif
    };
    const int network[] = {
        SCMP_SYS(socket),
        SCMP_SYS(connect),
        SCMP_SYS(bind),
        SCMP_SYS(listen),
        SCMP_SYS(accept),
        SCMP_SYS(accept4),
        SCMP_SYS(getsockname),
        SCMP_SYS(getpeername),
        SCMP_SYS(setsockopt),
        SCMP_SYS(getsockopt),
        SCMP_SYS(sendto),
        SCMP_SYS(recvfrom),
        SCMP_SYS(sendmsg),
        SCMP_SYS(recvmsg),
        SCMP_SYS(sendmmsg),
        SCMP_SYS(recvmmsg),
        SCMP_SYS(shutdown),
        SCMP_SYS(ioctl),
        SCMP_SYS(select),
        SCMP_SYS(pselect6),
        SCMP_SYS(send),
        SCMP_SYS(recv),
        SCMP_SYS(_newselect),
        SCMP_SYS(pselect6_time64),
        SCMP_SYS(recvmmsg_time64),
    };
    const int files[] = {SCMP_SYS(openat), SCMP_SYS(open),      SCMP_SYS(statx),
                         SCMP_SYS(access), SCMP_SYS(faccessat), SCMP_SYS(faccessat2),
                         SCMP_SYS(pread64)};
    bool ok = true;
    for (int nr : base) ok = ok && allow(ctx, nr);
    if (sandbox.network)
        for (int nr : network) ok = ok && allow(ctx, nr);
    if (sandbox.read_files) {
        for (int nr : files) {
            if (nr == SCMP_SYS(openat) || nr == SCMP_SYS(open)) continue;
            ok = ok && allow(ctx, nr);
        }
#ifndef R47_SANITIZED
        // Reading only: no file made, none written or truncated.
        const scmp_datum_t mask = O_ACCMODE | O_CREAT | O_TRUNC;
        ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(openat), 1,
                                    SCMP_A2(SCMP_CMP_MASKED_EQ, mask, O_RDONLY)) == 0;
        if (SCMP_SYS(open) >= 0)
            ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(open), 1,
                                        SCMP_A1(SCMP_CMP_MASKED_EQ, mask, O_RDONLY)) == 0;
#endif
    }
    for (int nr : sandbox.extra) ok = ok && allow(ctx, nr);
    if (ok) ok = seccomp_load(ctx) == 0;
    seccomp_release(ctx);
    if (!ok) {
        error = "watcher: the kernel refused the system call filter";
        return false;
    }
    return true;
}

int run_child(ChildChannel& channel, ChildWatcher& watcher) {
    // SIGTERM is the terminal's request to end; the operator's Ctrl-C and a hang-up reach the
    // whole process group, and the terminal decides for its watchers.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);
    signal(SIGINT, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    const Fd sig_fd(signalfd(-1, &term, SFD_NONBLOCK | SFD_CLOEXEC));

    WireReader reader;
    PageCopy copy;
    PageRect page_due{};
    bool page_waiting = false;
    bool wire_open = true;
    bool stopping = false;
    std::int64_t stop_by = 0;
    std::int64_t next_beat = 0;
    std::vector<pollfd> fds;
    std::vector<WireEvent> events;
    std::uint8_t buffer[sizeof(WireRecord) * 16];

    auto begin_stop = [&] {
        if (stopping) return;
        stopping = true;
        stop_by = now_ms() + stop_grace_ms;
        watcher.stop();
    };

    while (true) {
        std::int64_t now = now_ms();
        if (now >= next_beat) {
            const char beat = 1;
            ssize_t w = write(channel.heartbeat(), &beat, 1);
            (void)w;  // a full pipe: the terminal has not looked; it knows we live
            next_beat = now + heartbeat_period_ms;
        }
        if (stopping && (watcher.finished() || now >= stop_by)) break;

        fds.clear();
        fds.push_back({sig_fd.get(), POLLIN, 0});
        fds.push_back({wire_open ? channel.wire() : -1, POLLIN, 0});
        const std::size_t own = fds.size();
        watcher.poll_fds(fds);
        std::int64_t timeout = next_beat - now;
        if (int t = watcher.poll_timeout_ms(); t >= 0) timeout = std::min<std::int64_t>(timeout, t);
        if (stopping) timeout = std::min(timeout, stop_by - now);
        if (page_waiting) timeout = std::min<std::int64_t>(timeout, 5);
        timeout = std::max<std::int64_t>(timeout, 0);
        int ready = poll(fds.data(), fds.size(), static_cast<int>(timeout));
        if (ready < 0) {
            if (errno != EINTR) return 71;
            for (pollfd& p : fds) p.revents = 0;
        }

        if (fds[0].revents & POLLIN) {
            signalfd_siginfo si;
            while (read(sig_fd.get(), &si, sizeof si) == sizeof si) {
            }
            begin_stop();
        }
        events.clear();
        if (wire_open && fds[1].revents != 0) {
            // A bounded helping per wake-up: a watcher far behind catches up over a few.
            for (int i = 0; i < 8; ++i) {
                ssize_t got = read(channel.wire(), buffer, sizeof buffer);
                if (got > 0) {
                    reader.feed(buffer, static_cast<std::size_t>(got), events);
                    continue;
                }
                if (got == 0) {
                    // The terminal is gone or has closed the wire: end.
                    wire_open = false;
                    begin_stop();
                }
                break;
            }
        }
        watcher.polled(std::span<const pollfd>(fds.data() + own, fds.size() - own));
        for (const WireEvent& e : events) {
            if (e.kind == RecordKind::report) {
                watcher.report(e.report, e.dropped);
            } else if (e.kind == RecordKind::page) {
                page_due = rect_union(page_due, e.page.changed);
                page_waiting = true;
            }
        }
        if (page_waiting && reader.hello().page_width != 0) {
            PageRect changed = page_due;
            if (copy.take(channel.page_region(), channel.page_region_size(), reader.hello(),
                          changed)) {
                page_waiting = false;
                page_due = {};
                if (!rect_empty(changed))
                    watcher.page({copy.pixels().data(), copy.width(), copy.height(), &changed, 1});
            }
        }
    }
    return exit_done;
}

}  // namespace r47::host::watch
