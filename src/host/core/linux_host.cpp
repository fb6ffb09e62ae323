#include "host/core/linux_host.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host/scripted/output_file.h"
#include "host/window/event_watcher.h"
#include "host/window/panel_window.h"
#include "platform/machine.h"
#include "version.h"

namespace r47::host {

using platform::HostEvent;

namespace {

std::int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// A quit signal that the terminal was started with ignored stays ignored, as nohup and the
// shells expect (the kiosk starts it so, to be ended by its unit's stop alone): once blocked for
// the signalfd it would be queued, not dropped.
sigset_t quit_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction was {};
        if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        sigaddset(&set, sig);
    }
    return set;
}

// The one host of this process, for the moment the display goes away under it.
LinuxHost* the_host = nullptr;

}  // namespace

void LinuxHost::display_lost() {
    if (the_host == nullptr) return;
    the_host->config_.report(Priority::warning, "the display went away; ending");
    for (const auto& p : the_host->ports_) p->give_back_now();
}

void LinuxHost::pump_window() {
    window_->pump(pending_.incoming());
    if (window_->lost() && !display_gone_) {
        display_gone_ = true;
        config_.report(Priority::warning, "the display went away; ending");
    }
}

LinuxHost::LinuxHost(HostConfig config) : config_(std::move(config)) {
    // Blocked before any thread starts, so every thread inherits it and the signals only ever
    // arrive through the signalfd.
    sigset_t set = quit_signals();
    pthread_sigmask(SIG_BLOCK, &set, &old_mask_);
    signal_fd_.reset(signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));

    // The PIT's channel 0 as the BIOS leaves it: tick n comes due n tick periods after the
    // start, counted from the clock, so a late wake-up still delivers every tick that came
    // due. The timerfd is a one-shot alarm for the next moment the host must be awake.
    timer_fd_.reset(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    tick_start_ns_ = now_ns();
    line_read_ns_ = tick_start_ns_;
    watchdog_.start(tick_start_ns_);

    for (int i = 0; i < 2; ++i)
        ports_[i] = std::make_unique<SerialPort>(i + 1, config_.com_path[i], config_.report);
    the_host = this;
}

void LinuxHost::write_stats() const {
    if (config_.stats_path.empty()) return;
    // Made as the capture is (never through a link, never waiting on a FIFO's reader), so the
    // end cannot hang on it.
    std::string why;
    Fd fd(open_output_file(config_.stats_path, why));
    if (!fd) {
        config_.report(Priority::warning,
                       "R47CLCD_STATS (" + config_.stats_path + "): cannot write: " + why);
        return;
    }
    char line[512];
    int n = std::snprintf(
        line, sizeof line,
        "seconds=%.3f sleeps=%llu waits=%llu ticks=%llu line_looks=%llu rested_looks=%llu "
        "presents=%llu presented_pixels=%llu changed_pixels=%llu passes=%llu "
        "draws=%llu\n",
        static_cast<double>(now_ns() - tick_start_ns_) / 1e9,
        static_cast<unsigned long long>(sleeps_), static_cast<unsigned long long>(waits_),
        static_cast<unsigned long long>(ticks_delivered_),
        static_cast<unsigned long long>(line_looks_),
        static_cast<unsigned long long>(rested_looks_),
        static_cast<unsigned long long>(window_ ? window_->presents() : 0),
        static_cast<unsigned long long>(window_ ? window_->presented_pixels() : 0),
        static_cast<unsigned long long>(vga_ ? vga_->changed_pixels() : 0),
        static_cast<unsigned long long>(passes_), static_cast<unsigned long long>(pictures_));
    bool whole = n > 0 && ::write(fd.get(), line, static_cast<std::size_t>(n)) == n;
    int e = errno;
    if (whole && !fd.close_checked()) {
        whole = false;
        e = errno;
    }
    if (!whole)
        config_.report(Priority::warning,
                       "R47CLCD_STATS (" + config_.stats_path +
                           "): cannot write: " + (n > 0 ? std::strerror(e) : "no room"));
}

LinuxHost::~LinuxHost() {
    write_stats();
    if (the_host == this) the_host = nullptr;
    watcher_.reset();
    // The line and its lock go back before the window: taking a window down can wait on the
    // display server, and a server that ends just then must not keep the port from the next
    // terminal.
    for (auto& p : ports_) p.reset();
    if (window_) window_->tear_down_or_end(config_.report);
    window_.reset();
    timer_fd_.reset();
    if (signal_fd_) {
        // A signal that came after the program stopped listening was answered by the shutdown.
        signalfd_siginfo si;
        while (read(signal_fd_.get(), &si, sizeof si) == sizeof si) {
        }
        signal_fd_.reset();
    }
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

void LinuxHost::serial_configure(int com, const platform::LineSettings& settings) {
    port(com).configure(settings, now_ns());
    // The program sets its port up once, right after the window opened: a healthy start says
    // in one line what it runs on.
    if (!started_reported_ && window_) {
        started_reported_ = true;
        int i = com == 2 ? 1 : 0;
        std::string line = std::string("version ") + r47::version + ", COM" +
                           std::to_string(i + 1) + " " + config_.com_path[i];
        line += ", " + window_->describe();
        config_.report(Priority::info, line);
    }
}

void LinuxHost::serial_modem_lines(int com, bool dtr, bool rts) {
    port(com).set_modem_lines(dtr, rts);
}

void LinuxHost::serial_write(int com, std::uint8_t byte) {
    port(com).write_byte(byte, now_ns());
}

void LinuxHost::take_signals() {
    signalfd_siginfo si;
    while (read(signal_fd_.get(), &si, sizeof si) == sizeof si) {
        quit_signalled_ = true;
        pending_.incoming().push_back({HostEvent::Kind::quit, 0, 0});
    }
}

int LinuxHost::watched_fds(int* fds, bool with_line) const {
    int n = 0;
    fds[n++] = signal_fd_.get();
    fds[n++] = timer_fd_.get();
    if (!with_line) return n;  // the line rests
    for (const auto& p : ports_)
        if (p->fd() >= 0) fds[n++] = p->fd();
    return n;
}

void LinuxHost::owe_ticks_until(std::int64_t t) {
    std::int64_t due = ticks_due_by(t);
    if (due <= ticks_queued_) return;
    pending_.add_ticks(static_cast<std::uint64_t>(due - ticks_queued_));
    ticks_queued_ = due;
}

int LinuxHost::look_steps_per_tick() const {
    return static_cast<int>(
        std::max<std::int64_t>(1, tick_ns / std::max(refresh_ns_, min_flood_step_ns)));
}

std::int64_t LinuxHost::next_look_point(std::int64_t t) const {
    // Tick n is point n * k of the grid.
    std::int64_t k = look_steps_per_tick();
    std::int64_t m = (t - tick_start_ns_) * k / tick_ns + 1;
    return tick_start_ns_ + m * tick_ns / k;
}

void LinuxHost::looked_at_line(std::int64_t now, bool found_bytes) {
    if (found_bytes) {
        ++line_looks_;
        // Bytes again within a step of the last, or still at the end of a rest: a flood. The
        // tty holds what comes meanwhile (a step of the line is a few hundred bytes).
        std::int64_t step = tick_ns / look_steps_per_tick();
        bool flood = rest_until_ns_ != 0 || now - last_bytes_ns_ < step;
        last_bytes_ns_ = now;
        rest_until_ns_ = flood ? next_look_point(now) : 0;
    } else {
        rest_until_ns_ = 0;
    }
    line_read_ns_ = now;
}

void LinuxHost::collect() {
    std::int64_t now = now_ns();
    bool resting = now < rest_until_ns_;
    if (rest_until_ns_ != 0 && !resting) ++rested_looks_;
    pollfd fds[max_wait_fds];
    int n = 0;
    fds[n++] = {signal_fd_.get(), POLLIN, 0};
    fds[n++] = {timer_fd_.get(), POLLIN, 0};
    int port_at[2] = {-1, -1};
    for (int i = 0; i < 2 && !resting; ++i) {
        if (ports_[i]->fd() < 0) continue;
        port_at[i] = n;
        fds[n++] = {ports_[i]->fd(), POLLIN, 0};
    }
    int connection_at = -1;
    if (window_ && window_->connection_fd() >= 0) {
        connection_at = n;
        fds[n++] = {window_->connection_fd(), POLLIN, 0};
    }
    const int watchers_at = n;
    int watcher_fds[max_watcher_fds];
    const int watcher_count = watchers_.wait_fds(watcher_fds, max_watcher_fds);
    for (int i = 0; i < watcher_count; ++i) fds[n++] = {watcher_fds[i], POLLIN, 0};
    bool connection_ready = false;
    bool ready = poll(fds, static_cast<nfds_t>(n), 0) > 0;
    if (ready && (fds[0].revents & POLLIN)) take_signals();
    if (ready && (fds[1].revents & POLLIN)) {
        std::uint64_t expirations = 0;
        ssize_t got = read(timer_fd_.get(), &expirations, sizeof expirations);
        (void)got;
        armed_ns_ = -1;
    }
    if (!resting) {
        // Where the bytes found now go among the ticks. A wait that watched the line woke when
        // they came: the ticks due before that go first. Otherwise they came some time since
        // the line was last read, and the bytes already in the ttys go before the ticks that
        // came due meanwhile, so a late look cannot put a gap of ticks inside a frame. While
        // the line rests its ticks wait too: a tick goes out only once the bytes before it
        // have been read.
        owe_ticks_until(std::max(line_read_ns_, line_watched_ns_));
        std::size_t before = pending_.incoming().size();
        for (int i = 0; i < 2; ++i) {
            if (ready && port_at[i] >= 0 && fds[port_at[i]].revents != 0)
                ports_[i]->service(fds[port_at[i]].revents, pending_.incoming(), now);
        }
        bool bytes = pending_.incoming().size() != before;
        owe_ticks_until(now);
        looked_at_line(now, bytes);
    }
    connection_ready = ready && connection_at >= 0 && fds[connection_at].revents != 0;
    // Looking into SDL costs a read on the X connection every time; with the connection's
    // descriptor at hand, only when it has something or a present may have queued events.
    if (window_ && (connection_at < 0 || window_->lost() || window_->pump_due(connection_ready)))
        pump_window();
    for (auto& p : ports_) p->retry(now);
    // The watchers' processes: one ended (its pidfd), or a look at them is due.
    bool watcher_ready = false;
    for (int i = 0; ready && i < watcher_count; ++i)
        watcher_ready = watcher_ready || fds[watchers_at + i].revents != 0;
    const std::int64_t check_at = watchers_.check_at_ns();
    if (watcher_ready || (check_at >= 0 && now >= check_at)) watchers_.check(now);
    watchdog_.feed_if_due(now);
}

HostEvent LinuxHost::next_event() {
    if (pending_.empty()) collect();
    HostEvent e = pending_.next();
    if (e.kind == HostEvent::Kind::tick) ++ticks_delivered_;
    return e;
}

std::int64_t LinuxHost::wake_deadline_ns(std::int64_t now) const {
    std::int64_t at = -1;
    std::uint32_t ticks = platform::ticks_to_next_due();
    if (ticks != platform::no_tick_due) at = tick_start_ns_ + (ticks_queued_ + ticks) * tick_ns;
    if (now < rest_until_ns_ && (at < 0 || rest_until_ns_ < at)) at = rest_until_ns_;
    // A look at the watchers' processes rides on the next wake-up due anyway when there is one
    // within the look's period; only an idle terminal wakes for it alone.
    if (std::int64_t w = watchers_.check_at_ns(); w >= 0 && (at < 0 || w < at)) at = w;
    // Under systemd's watchdog: a host that nothing else woke for half its period wakes for it.
    std::int64_t feed = watchdog_.due_ns();
    if (feed >= 0 && (at < 0 || feed < at)) at = feed;
    return at;
}

void LinuxHost::arm_timer(std::int64_t at_ns) {
    if (at_ns == armed_ns_) return;
    itimerspec alarm{};
    if (at_ns >= 0) {
        alarm.it_value.tv_sec = static_cast<time_t>(at_ns / 1'000'000'000);
        alarm.it_value.tv_nsec = static_cast<long>(at_ns % 1'000'000'000);
        if (alarm.it_value.tv_sec == 0 && alarm.it_value.tv_nsec == 0) alarm.it_value.tv_nsec = 1;
    }
    timerfd_settime(timer_fd_.get(), TFD_TIMER_ABSTIME, &alarm, nullptr);
    armed_ns_ = at_ns;
}

int LinuxHost::wait_timeout_ms() const {
    // The timer wakes the wait for ticks and the line's rest; a retry of an absent device is
    // the only other deadline, and it lies within a second.
    std::int64_t now = now_ns();
    std::int64_t best = -1;
    for (const auto& p : ports_) {
        std::int64_t r = p->retry_in(now);
        if (r >= 0 && (best < 0 || r < best)) best = r;
    }
    if (best < 0) return -1;
    return static_cast<int>((best + 999'999) / 1'000'000);
}

bool LinuxHost::wait() {
    ++waits_;
    pending_.new_look();
    if (!pending_.empty()) return true;
    std::int64_t now = now_ns();
    bool line_watched = now >= rest_until_ns_;
    std::int64_t wake = wake_deadline_ns(now);
    arm_timer(wake);
    int fds[max_wait_fds];
    int n = watched_fds(fds, line_watched);
    n += watchers_.wait_fds(fds + n, max_watcher_fds);
    int timeout = wait_timeout_ms();
    if (window_ && window_->lost()) {
        // The display is gone: its quit is filed once, and the ttys, the timer and the signals
        // are all the terminal waits for while it ends.
        pump_window();
        if (!pending_.empty()) return true;
    } else if (window_) {
        int held = window_->ms_to_held_present();
        if (held >= 0 && (timeout < 0 || held < timeout)) timeout = held;
    }
    if (window_ && window_->lost()) {
    } else if (window_ && window_->connection_fd() >= 0) {
        // On X11 the connection is one more descriptor: once SDL's queue (and Xlib's behind
        // it) is empty, one poll over everything, the tick timer included.
        if (window_->pump_due(false)) {
            pump_window();
            if (!pending_.empty()) return true;
        }
        fds[n++] = window_->connection_fd();
    } else if (window_) {
        // Other drivers' queues have no descriptor: wait in SDL, and let the watcher thread
        // poll ours and wake SDL. The next tick is a known deadline, so SDL's own wait times
        // out for it: a tick wakes one thread, not the watcher, an event and then this one.
        if (wake >= 0) {
            // Rounded up: waking a little late costs nothing, waking early a second wait.
            int ms =
                static_cast<int>((std::max<std::int64_t>(0, wake - now) + 999'999) / 1'000'000);
            if (timeout < 0 || ms < timeout) timeout = ms;
        }
        int others = 0;
        for (int i = 0; i < n; ++i)
            if (fds[i] != timer_fd_.get()) fds[others++] = fds[i];
        watcher_->arm(std::vector<int>(fds, fds + others));
        ++sleeps_;
        window_->wait(timeout, pending_.incoming());
        if (window_->lost()) pump_window();
        if (line_watched) line_watched_ns_ = now_ns();
        return true;
    }
    pollfd p[max_wait_fds];
    for (int i = 0; i < n; ++i) p[i] = {fds[i], POLLIN, 0};
    ++sleeps_;
    poll(p, static_cast<nfds_t>(n), timeout);
    if (line_watched) line_watched_ns_ = now_ns();
    return true;
}

void LinuxHost::delay_ms(unsigned ms) {
    // A quit signal ends the wait (and any wait after it): the terminal is asked to end, and
    // the program sees the quit at its next look.
    std::int64_t until = now_ns() + std::int64_t{ms} * 1'000'000;
    while (!quit_signalled_) {
        std::int64_t left = until - now_ns();
        if (left <= 0) break;
        pollfd p{signal_fd_.get(), POLLIN, 0};
        if (poll(&p, 1, static_cast<int>((left + 999'999) / 1'000'000)) > 0 && (p.revents & POLLIN))
            take_signals();
    }
    // On the PC the ticks of a delay come while DOS waits with interrupts on, and the program
    // waits only while it sets or restores the display mode, before its tick hook is in and
    // after it is out: those ticks reach the BIOS alone. Owed until a later look, they would
    // arrive all at once in the running link, and a burst of ticks in the middle of a frame
    // reads as a silent line. They are not owed.
    ticks_queued_ = std::max(ticks_queued_, ticks_due_by(now_ns()));
}

bool LinuxHost::display_mode(std::uint8_t mode) {
    if (mode == 0x12 && !window_) {
        if (no_display_) return false;
        std::string error;
        PanelWindow::OpenFailure failure = PanelWindow::OpenFailure::none;
        window_ =
            PanelWindow::open(config_, signal_fd_.get(), &LinuxHost::display_lost, error, failure);
        if (window_) {
            window_->set_watchers(&watchers_);
            // Under a flood the line is read no more often than the window can show it.
            set_refresh_interval_ns(window_->refresh_ns());
        }
        if (!window_) {
            no_display_ = true;
            if (failure == PanelWindow::OpenFailure::quit) {
                // Asked to end before there was anything to show: nothing to report.
                take_signals();
                quit_before_window_ = true;
                return false;
            }
            const char* d = std::getenv("DISPLAY");
            const char* wl = std::getenv("WAYLAND_DISPLAY");
            bool named = (d != nullptr && *d != '\0') || (wl != nullptr && *wl != '\0');
            config_.report(Priority::error,
                           "no display for the panel window (" + error + ")" +
                               (named ? "" : "; set DISPLAY or run it on a desktop"));
            return false;
        }
        if (window_->connection_fd() < 0)
            watcher_ = std::make_unique<EventWatcher>(window_->wake_event_type());
    }
    if (window_) window_->set_mode(mode);
    return true;
}

void LinuxHost::display_refresh(const platform::Vga& vga) {
    // A pass has just ended: its frame is applied, and before a wait in which the host sleeps
    // its picture is drawn.
    watchers_.pass_done();
    vga_ = &vga;
    if (window_) window_->refresh(vga);
}

void LinuxHost::console_line(const char* text) {
    // The program's console lines say why it did not start (a bad parameter, no memory): for
    // a person, so on standard error with the other reports, and in the journal as errors.
    console_to_stderr(Priority::error, std::string(text) + "\n");
}

}  // namespace r47::host
