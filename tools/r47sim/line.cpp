#include "line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace r47::sim {

namespace {

volatile std::sig_atomic_t stop_requested = 0;

void on_signal(int) {
    stop_requested = 1;
}

// Raw, 8 bits, no flow control, no modem lines; on a real port also 115200 baud and even
// parity. A pty has neither speed nor parity: the kernel keeps no parity bit for it, and once
// the speed is already what the terminal asks for, the terminal's own setting would read back
// without its parity bit and count as refused. So the pty keeps its speed and no parity here,
// and the terminal's setting is the one that changes them.
void make_raw(termios& t, bool real_port) {
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARODD | CRTSCTS | HUPCL);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (real_port) {
        t.c_cflag |= PARENB;
        cfsetispeed(&t, B115200);
        cfsetospeed(&t, B115200);
    }
}

std::string errno_text(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

bool Line::open_pty(std::string& error) {
    close();
    fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0) {
        error = errno_text("cannot create a pty");
        close();
        return false;
    }
    const char* name = ptsname(fd_);
    if (!name) {
        error = errno_text("cannot name the pty");
        close();
        return false;
    }
    path_ = name;
    slave_fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    if (slave_fd_ < 0 || tcgetattr(slave_fd_, &t) != 0) {
        error = errno_text("cannot open the terminal's side of the pty");
        close();
        return false;
    }
    make_raw(t, false);
    if (tcsetattr(slave_fd_, TCSANOW, &t) != 0) {
        error = errno_text("cannot set the pty raw");
        close();
        return false;
    }
    return true;
}

bool Line::open_device(const std::string& path, std::string& error) {
    close();
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) {
        error = errno_text(("cannot open " + path).c_str());
        return false;
    }
    if (!isatty(fd_) || tcgetattr(fd_, &saved_) != 0) {
        error = path + " is not a tty";
        close();
        return false;
    }
    termios t = saved_;
    make_raw(t, true);
    restore_ = true;
    if (tcsetattr(fd_, TCSANOW, &t) != 0) {
        // The C library reports a setting the driver changed (a port without parity, say) as
        // refused although the rest was taken; the line may still work, so say so and go on.
        termios back{};
        if (tcgetattr(fd_, &back) != 0 || (back.c_lflag & ICANON)) {
            error = errno_text(("cannot set up " + path).c_str());
            close();
            return false;
        }
        std::fprintf(stderr, "r47sim: %s did not take all of 115200 8E1; the link may not work\n",
                     path.c_str());
    }
    tcflush(fd_, TCIOFLUSH);
    path_ = path;
    return true;
}

void Line::drain(int limit_ms) {
    if (fd_ < 0) return;
    if (slave_fd_ < 0) {
        tcdrain(fd_);
        return;
    }
    // Bytes written to the pty reach its queue a moment later, so an empty queue counts only
    // once it has stayed empty for a while.
    double until = now_ms() + limit_ms;
    int empty_polls = 0;
    while (now_ms() < until && empty_polls < 5) {
        int waiting = 0;
        if (ioctl(slave_fd_, FIONREAD, &waiting) != 0) return;
        empty_polls = waiting > 0 ? 0 : empty_polls + 1;
        poll(nullptr, 0, 10);
    }
}

void Line::close() {
    if (fd_ >= 0) {
        if (restore_) tcsetattr(fd_, TCSANOW, &saved_);
        ::close(fd_);
    }
    if (slave_fd_ >= 0) ::close(slave_fd_);
    fd_ = slave_fd_ = -1;
    restore_ = false;
}

std::size_t Line::write(const std::uint8_t* bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count && fd_ >= 0) {
        ssize_t n = ::write(fd_, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            stalled_ = false;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            if (stop_requested) break;
            continue;
        }
        if (n < 0 && errno != EAGAIN) break;
        // Full: give the far end a moment to take some, then drop what is left. Once it has let
        // a moment pass without taking anything, nobody is reading: drop at once from then on,
        // so that the simulator keeps its time.
        pollfd p{fd_, POLLOUT, 0};
        if (stalled_ || poll(&p, 1, 200) <= 0) {
            stalled_ = true;
            break;
        }
    }
    return done;
}

void Line::tend_pty() {
    if (slave_fd_ < 0 || now_ms() < next_tend_ms_) return;
    next_tend_ms_ = now_ms() + 250;
    // A terminal holds the pty exclusively, and with its flock. Exclusive but unlocked means
    // the terminal went without giving it back (killed, its display lost): since this side
    // stays open, the mode would outlive it and keep every later terminal out.
    int exclusive = 0;
    if (ioctl(slave_fd_, TIOCGEXCL, &exclusive) != 0 || !exclusive) return;
    if (flock(slave_fd_, LOCK_EX | LOCK_NB) != 0) return;
    ioctl(slave_fd_, TIOCNXCL);
    flock(slave_fd_, LOCK_UN);
}

int Line::read(std::uint8_t* buffer, std::size_t capacity, int timeout_ms) {
    if (fd_ < 0) return -1;
    tend_pty();
    pollfd p{fd_, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms);
    if (r <= 0) return 0;
    if (p.revents & POLLIN) {
        ssize_t n = ::read(fd_, buffer, capacity);
        if (n > 0) return static_cast<int>(n);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
        return -1;
    }
    // A pty whose terminal side is closed reports a hang-up; since the simulator holds that side
    // open this means a tty that went away.
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
        if (slave_fd_ >= 0) {
            poll(nullptr, 0, timeout_ms < 0 ? 0 : timeout_ms);
            return 0;
        }
        return -1;
    }
    return 0;
}

double now_ms() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

bool interrupted() {
    return stop_requested != 0;
}

void catch_interrupts() {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a wait in poll ends at once
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace r47::sim
