#include "host/linux/linux_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace r47::host {

using platform::HostEvent;

namespace {
// PIT channel 0: 1,193,182 Hz / 65,536 = one tick every 54,925,401 ns.
constexpr long tick_ns = 54925401;
}  // namespace

LinuxHost::LinuxHost() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    signal_fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec spec{};
    spec.it_interval.tv_nsec = tick_ns;
    spec.it_value.tv_nsec = tick_ns;
    timerfd_settime(timer_fd_, 0, &spec, nullptr);
    const char* c1 = std::getenv("R47CLCD_COM1");
    const char* c2 = std::getenv("R47CLCD_COM2");
    port_path_[0] = c1 && *c1 ? c1 : "/dev/ttyS0";
    port_path_[1] = c2 && *c2 ? c2 : "/dev/ttyS1";
}

LinuxHost::~LinuxHost() {
    for (int& fd : port_fd_)
        if (fd >= 0) close(fd);
    if (timer_fd_ >= 0) close(timer_fd_);
    if (signal_fd_ >= 0) close(signal_fd_);
}

void LinuxHost::open_port(int com) {
    int i = com == 2 ? 1 : 0;
    if (port_fd_[i] >= 0) return;
    port_fd_[i] = open(port_path_[i].c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port_fd_[i] < 0) return;
    termios t{};
    if (tcgetattr(port_fd_[i], &t) == 0) {
        cfmakeraw(&t);
        cfsetspeed(&t, B115200);
        t.c_cflag |= CLOCAL | CREAD | PARENB;
        t.c_cflag &= ~(PARODD | CSTOPB | CRTSCTS);
        tcsetattr(port_fd_[i], TCSANOW, &t);
    }
}

void LinuxHost::serial_configure(int com, const platform::LineSettings&) { open_port(com); }
void LinuxHost::serial_modem_lines(int, bool, bool) {}

void LinuxHost::serial_write(int com, std::uint8_t byte) {
    int fd = port_fd_[com == 2 ? 1 : 0];
    if (fd >= 0) {
        ssize_t n = write(fd, &byte, 1);
        (void)n;
    }
}

void LinuxHost::collect() {
    for (int i = 0; i < 2; ++i) {
        if (port_fd_[i] < 0) continue;
        std::uint8_t buf[512];
        ssize_t n = read(port_fd_[i], buf, sizeof buf);
        for (ssize_t k = 0; k < n; ++k)
            pending_.push_back({HostEvent::Kind::serial_byte, static_cast<std::uint8_t>(i + 1), buf[k]});
    }
    std::uint64_t expirations = 0;
    if (read(timer_fd_, &expirations, sizeof expirations) == sizeof expirations) {
        for (std::uint64_t k = 0; k < expirations; ++k) pending_.push_back({HostEvent::Kind::tick, 0, 0});
    }
    signalfd_siginfo si;
    while (read(signal_fd_, &si, sizeof si) == sizeof si) pending_.push_back({HostEvent::Kind::quit, 0, 0});
}

HostEvent LinuxHost::next_event() {
    if (pending_.empty()) collect();
    if (pending_.empty()) return {};
    HostEvent e = pending_.front();
    pending_.pop_front();
    return e;
}

bool LinuxHost::wait() {
    pollfd fds[4];
    int n = 0;
    fds[n++] = {timer_fd_, POLLIN, 0};
    fds[n++] = {signal_fd_, POLLIN, 0};
    for (int fd : port_fd_)
        if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
    poll(fds, static_cast<nfds_t>(n), -1);
    return true;
}

void LinuxHost::delay_ms(unsigned ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

bool LinuxHost::display_mode(std::uint8_t) { return true; }
void LinuxHost::display_refresh(const platform::Vga&) {}

void LinuxHost::console_line(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace r47::host
