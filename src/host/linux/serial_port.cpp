#include "host/linux/serial_port.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace r47::host {

using platform::HostEvent;

namespace {

struct Speed {
    std::uint32_t baud;
    speed_t code;
};
constexpr Speed speeds[] = {{1200, B1200},   {2400, B2400},     {4800, B4800},
                            {9600, B9600},   {19200, B19200},   {38400, B38400},
                            {57600, B57600}, {115200, B115200}, {230400, B230400}};

bool speed_code(std::uint32_t baud, speed_t& code) {
    for (const Speed& s : speeds) {
        if (s.baud == baud) {
            code = s.code;
            return true;
        }
    }
    return false;
}

std::uint32_t speed_baud(speed_t code) {
    for (const Speed& s : speeds)
        if (s.code == code) return s.baud;
    return 0;
}

tcflag_t size_flag(std::uint8_t bits) {
    switch (bits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

std::string describe(std::uint32_t baud, tcflag_t cflag) {
    int bits = (cflag & CSIZE) == CS5   ? 5
               : (cflag & CSIZE) == CS6 ? 6
               : (cflag & CSIZE) == CS7 ? 7
                                        : 8;
    char parity = !(cflag & PARENB) ? 'N' : (cflag & PARODD) ? 'O' : 'E';
    return std::to_string(baud) + " baud " + std::to_string(bits) + parity +
           ((cflag & CSTOPB) ? "2" : "1") + ((cflag & CRTSCTS) ? " with RTS/CTS" : "");
}

std::int64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Unix98 pty slaves: Linux keeps neither parity nor a real baud rate on them.
bool is_pty_device(const struct stat& st) {
    unsigned m = major(st.st_rdev);
    return S_ISCHR(st.st_mode) && m >= 136 && m <= 143;
}

std::string permission_hint(const std::string& path) {
    struct stat st {};
    std::string hint = "permission denied";
    if (stat(path.c_str(), &st) == 0) {
        if (const group* g = getgrgid(st.st_gid)) {
            hint += "; the device belongs to group " + std::string(g->gr_name) +
                    ": join it (usermod -aG " + g->gr_name + " <user>) and log in again";
        }
    }
    return hint;
}

}  // namespace

SerialPort::SerialPort(int com, std::string path, Report report)
    : com_(com), path_(std::move(path)), report_(std::move(report)) {}

SerialPort::~SerialPort() {
    close();
}

void SerialPort::tell(Trouble kind, const std::string& reason) {
    if (kind == reported_) return;
    reported_ = kind;
    if (report_) report_("COM" + std::to_string(com_) + " (" + path_ + "): " + reason);
}

void SerialPort::configure(const platform::LineSettings& settings, std::int64_t now_ns) {
    settings_ = settings;
    wanted_ = true;
    if (fd_ >= 0) {
        apply_settings();
        return;
    }
    open_now(now_ns);
}

void SerialPort::set_modem_lines(bool dtr, bool rts) {
    dtr_ = dtr;
    rts_ = rts;
    if (fd_ >= 0) apply_modem_lines();
}

void SerialPort::open_now(std::int64_t now_ns) {
    next_retry_ns_ = now_ns + retry_interval_ns;
    int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        if (e == EACCES || e == EPERM) {
            tell(Trouble::permission, permission_hint(path_));
        } else if (e == EBUSY) {
            tell(Trouble::in_use,
                 "in use by another program; the link counts as lost until it lets go");
        } else {
            tell(Trouble::gone,
                 std::string("cannot open: ") + std::strerror(e) + "; trying again every second");
        }
        return;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !isatty(fd)) {
        ::close(fd);
        tell(Trouble::not_a_terminal, "not a terminal device; trying again every second");
        return;
    }
    // flock holds even against a second copy run as root, which TIOCEXCL does not stop.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        tell(Trouble::in_use,
             "in use by another program; the link counts as lost until it lets go");
        return;
    }
    if (tcgetattr(fd, &saved_) != 0) {
        int e = errno;
        ::close(fd);
        tell(Trouble::gone, std::string("cannot read the line settings: ") + std::strerror(e));
        return;
    }
    ioctl(fd, TIOCEXCL);
    fd_ = fd;
    have_saved_ = true;
    is_pty_ = is_pty_device(st);
    if (reported_ != Trouble::none) {
        reported_ = Trouble::none;
        if (report_)
            report_("COM" + std::to_string(com_) + " (" + path_ + "): open, the link resumes");
    }
    apply_settings();
    apply_modem_lines();
}

void SerialPort::apply_settings() {
    termios t = saved_;
    cfmakeraw(&t);
    // No parity checking: a byte with a parity error goes on like any other. No flow control in
    // either direction, and no modem lines watched.
    t.c_iflag &= ~static_cast<tcflag_t>(INPCK | IGNPAR | PARMRK | ISTRIP | IXON | IXOFF | IXANY);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CMSPAR);
    t.c_cflag |= size_flag(settings_.data_bits) | CLOCAL | CREAD;
    if (settings_.stop_bits == 2) t.c_cflag |= CSTOPB;
    if (settings_.parity) {
        t.c_cflag |= PARENB;
        if (!settings_.even_parity) t.c_cflag |= PARODD;
        if (settings_.stick_parity) t.c_cflag |= CMSPAR;
    }
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    speed_t code = B115200;
    bool known = speed_code(settings_.baud, code);
    if (known) {
        cfsetispeed(&t, code);
        cfsetospeed(&t, code);
    }
    if (tcsetattr(fd_, TCSANOW, &t) != 0) {
        tell(Trouble::settings,
             std::string("the line settings were refused: ") + std::strerror(errno));
        return;
    }
    if (is_pty_) return;
    termios back{};
    if (tcgetattr(fd_, &back) != 0) return;
    constexpr tcflag_t checked = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS;
    bool same = (back.c_cflag & checked) == (t.c_cflag & checked) &&
                (!known || (cfgetispeed(&back) == code && cfgetospeed(&back) == code));
    if (!known || !same) {
        tell(Trouble::settings, "the device did not take " + describe(settings_.baud, t.c_cflag) +
                                    " (it holds " +
                                    describe(speed_baud(cfgetospeed(&back)), back.c_cflag) +
                                    "); the link may not work");
    }
}

void SerialPort::apply_modem_lines() {
    // Ptys have no modem lines; there the calls fail and mean nothing.
    int dtr = TIOCM_DTR;
    int rts = TIOCM_RTS;
    ioctl(fd_, dtr_ ? TIOCMBIS : TIOCMBIC, &dtr);
    ioctl(fd_, rts_ ? TIOCMBIS : TIOCMBIC, &rts);
}

void SerialPort::write_byte(std::uint8_t byte, std::int64_t now_ns) {
    if (fd_ < 0) {
        ++dropped_;
        return;
    }
    ssize_t n = ::write(fd_, &byte, 1);
    if (n == 1) return;
    ++dropped_;
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    lose(std::string("write failed: ") + std::strerror(errno), now_ns);
}

void SerialPort::service(short revents, std::deque<HostEvent>& out, std::int64_t now_ns) {
    if (fd_ < 0) return;
    if (revents & POLLIN) {
        // Drain what the tty holds, up to a bound, so one burst cannot hold up the ticks.
        std::uint8_t buf[4096];
        for (int rounds = 0; rounds < 16; ++rounds) {
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0) {
                for (ssize_t k = 0; k < n; ++k)
                    out.push_back(
                        {HostEvent::Kind::serial_byte, static_cast<std::uint8_t>(com_), buf[k]});
                if (static_cast<std::size_t>(n) < sizeof buf) return;
                continue;
            }
            if (n == 0) {
                lose("the device hung up (end of file); trying again every second", now_ns);
                return;
            }
            if (errno == EAGAIN || errno == EINTR) return;
            lose(
                std::string("read failed: ") + std::strerror(errno) + "; trying again every second",
                now_ns);
            return;
        }
        return;
    }
    if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
        lose((revents & POLLHUP) ? "the device hung up; trying again every second"
                                 : "device error; trying again every second",
             now_ns);
    }
}

void SerialPort::lose(const std::string& reason, std::int64_t now_ns) {
    tell(Trouble::gone, reason);
    release(false);
    next_retry_ns_ = now_ns + retry_interval_ns;
}

void SerialPort::retry(std::int64_t now_ns) {
    if (!wanted_ || fd_ >= 0 || now_ns < next_retry_ns_) return;
    open_now(now_ns);
}

std::int64_t SerialPort::retry_in(std::int64_t now_ns) const {
    if (!wanted_ || fd_ >= 0) return -1;
    return next_retry_ns_ > now_ns ? next_retry_ns_ - now_ns : 0;
}

void SerialPort::release(bool drain) {
    if (fd_ < 0) return;
    if (have_saved_) {
        // Let what we sent last leave the line under our settings (bounded: a line held up by
        // its old flow control must not hold up the exit), then give the settings back.
        std::int64_t until = monotonic_ns() + 200'000'000;
        int queued = 0;
        while (drain && ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0 &&
               monotonic_ns() < until) {
            timespec pause{0, 2'000'000};
            nanosleep(&pause, nullptr);
        }
        tcsetattr(fd_, TCSANOW, &saved_);
    }
    ioctl(fd_, TIOCNXCL);
    ::close(fd_);  // also lets go of the flock
    fd_ = -1;
    have_saved_ = false;
}

void SerialPort::give_back_now() const {
    if (fd_ >= 0 && have_saved_) tcsetattr(fd_, TCSANOW, &saved_);
}

void SerialPort::close() {
    release(true);
    wanted_ = false;
}

}  // namespace r47::host
