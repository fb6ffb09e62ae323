#include "host/line/serial_port.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "host/environment.h"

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
        if (st.st_gid == 0) {
            // Nobody should join root's group for a serial port.
            hint +=
                "; the device belongs to root: give it to a group of its own with a udev rule "
                "(see the README, Permissions)";
        } else if (const group* g = getgrgid(st.st_gid)) {
            hint += "; the device belongs to group " + std::string(g->gr_name) +
                    ": join it (usermod -aG " + g->gr_name + " <user>) and log in again";
        }
    }
    return hint;
}

// The UUCP lock file other serial programs (terminal programs, modem tools) take for a port:
// LCK..name in the lock directory, name the path under /dev with '/' as '_'. Programs differ in
// which name they lock: the one they were given (a udev link such as /dev/r47) or the device
// behind it. The port is locked under both, so a program of either kind sees it held.
std::string lock_name(const std::string& path) {
    std::string name =
        path.rfind("/dev/", 0) == 0 ? path.substr(5) : path.substr(path.rfind('/') + 1);
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

std::vector<std::string> lock_files_for(const std::string& device, const std::string& lock_dir) {
    std::vector<std::string> locks{lock_dir + "/LCK.." + lock_name(device)};
    if (char* real = realpath(device.c_str(), nullptr)) {
        std::string resolved = lock_dir + "/LCK.." + lock_name(real);
        std::free(real);
        if (resolved != locks[0]) locks.insert(locks.begin(), resolved);
    }
    return locks;
}

// The largest pid this machine hands out.
long pid_limit() {
    long limit = 4'194'304;  // the kernel's ceiling
    if (File f{std::fopen("/proc/sys/kernel/pid_max", "re")}) {
        long v = 0;
        if (std::fscanf(f.get(), "%ld", &v) == 1 && v > 1) limit = v;
    }
    return limit;
}

}  // namespace

// The pid a lock file names, or 0 when it names none a serial program could have: anything but
// a regular file (a FIFO, a link, a folder), text that is not a number in the lock's form (ten
// characters, blanks then digits, and a newline; some programs write the pid as 4 binary bytes),
// 0 and 1 (init holds no port), negative numbers and numbers beyond the machine's pid range
// (which a 32-bit reading would wrap round to a small pid).
long SerialPort::lock_file_pid(const std::string& lock) {
    ssize_t n = 0;
    char text[32] = {};
    {
        Fd fd(::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd) return 0;
        struct stat st {};
        if (fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode))
            n = ::read(fd.get(), text, sizeof text - 1);
    }
    if (n <= 0) return 0;
    // Text first ("%10d\n", or shorter, as some programs write it); four bytes that are not
    // text are the binary form.
    long pid = 0;
    std::size_t i = 0;
    const auto size = static_cast<std::size_t>(n);
    while (i < size && text[i] == ' ') ++i;
    std::size_t digits = i;
    while (i < size && text[i] >= '0' && text[i] <= '9' && i - digits < 12)
        pid = pid * 10 + (text[i++] - '0');
    bool is_text = i > digits;
    while (is_text && i < size && (text[i] == '\n' || text[i] == ' ')) ++i;
    if (!is_text || i != size) {
        if (n != 4) return 0;
        std::int32_t binary = 0;
        std::memcpy(&binary, text, 4);
        pid = binary;
    }
    return pid > 1 && pid <= pid_limit() ? pid : 0;
}

namespace {

// Raw, echo off, no flow control: what the line is from the moment it is opened until the
// program's own settings are on it.
void make_quiet(termios& t) {
    cfmakeraw(&t);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

}  // namespace

termios SerialPort::given_back(const termios& saved) {
    // The controller goes on sending after we let go, and a tty's line discipline goes on
    // echoing when nobody holds the port (a pty always, a serial port until its close has
    // drained): the tty gets its own settings back with every kind of echo off. The next
    // program that opens it (a getty, a terminal program, stty) sets its own echo.
    termios t = saved;
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE);
    return t;
}

std::string SerialPort::default_lock_dir() {
    return value_or_fallback(Var::lock_dir);
}

SerialPort::SerialPort(int com, std::string path, Report report, std::string lock_dir)
    : com_(com),
      path_(std::move(path)),
      report_(std::move(report)),
      lock_dir_(std::move(lock_dir)) {}

SerialPort::~SerialPort() {
    give_back();
}

void SerialPort::tell(Trouble kind, const std::string& reason) {
    if (kind == reported_) return;
    reported_ = kind;
    if (report_)
        report_(Priority::warning, "COM" + std::to_string(com_) + " (" + path_ + "): " + reason);
}

void SerialPort::configure(const platform::LineSettings& settings, std::int64_t now_ns) {
    settings_ = settings;
    wanted_ = true;
    if (fd_) {
        apply_settings();
        return;
    }
    open_now(now_ns);
}

void SerialPort::set_modem_lines(bool dtr, bool rts) {
    dtr_ = dtr;
    rts_ = rts;
    if (fd_) apply_modem_lines();
}

void SerialPort::open_now(std::int64_t now_ns) {
    next_retry_ns_ = now_ns + retry_interval_ns;
    Fd fd(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        int e = errno;
        if (e == EACCES || e == EPERM) {
            tell(Trouble::permission, permission_hint(path_));
        } else if (e == EBUSY) {
            tell(Trouble::in_use, in_use(live_holder()));
        } else {
            tell(Trouble::gone,
                 std::string("cannot open: ") + std::strerror(e) + "; trying again every second");
        }
        return;
    }
    // Before anything else: a tty still in its cooked default echoes every byte the controller
    // sends straight back down the wire, and a frame echoed into the controller is a frame it
    // may act on. Raw with echo off at the very next call, and what arrived before (echoed or
    // half a frame) is dropped once the line is ours. The settings read here are the ones given
    // back at the end; a line another program holds gets them back at once.
    if (tcgetattr(fd.get(), &saved_) != 0) {
        int e = errno;
        if (e == ENOTTY) {
            tell(Trouble::not_a_terminal, "not a terminal device; trying again every second");
        } else {
            tell(Trouble::gone, std::string("cannot read the line settings: ") + std::strerror(e));
        }
        return;
    }
    termios quiet = saved_;
    make_quiet(quiet);
    tcsetattr(fd.get(), TCSANOW, &quiet);
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) {
        int e = errno;
        tcsetattr(fd.get(), TCSANOW, &saved_);
        tell(Trouble::gone, std::string("cannot look at the device: ") + std::strerror(e));
        return;
    }
    // flock holds even against a second copy run as root, which TIOCEXCL does not stop.
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        tcsetattr(fd.get(), TCSANOW, &saved_);
        tell(Trouble::in_use, in_use(live_holder()));
        return;
    }
    auto refuse = [&](const std::string& why) {
        // Another program holds the line by its lock file: it gets back exactly what it had.
        tcsetattr(fd.get(), TCSANOW, &saved_);
        fd.reset();
        tell(Trouble::in_use, why);
    };
    long holder = 0;
    if (!take_lock_files(holder)) {
        refuse(in_use(holder));
        return;
    }
    ioctl(fd.get(), TIOCEXCL);
    // What came in before (echoed, or half a frame of a session long gone) is not news, and an
    // echo of it still waiting to go out must not go. Only now that the line is ours: another
    // program's bytes are not ours to drop.
    tcflush(fd.get(), TCIOFLUSH);
    fd_ = std::move(fd);
    have_saved_ = true;
    is_pty_ = is_pty_device(st);
    if (reported_ != Trouble::none) {
        reported_ = Trouble::none;
        if (report_)
            report_(Priority::info,
                    "COM" + std::to_string(com_) + " (" + path_ + "): open, the link resumes");
    }
    apply_settings();
    apply_modem_lines();
}

SerialPort::LockResult SerialPort::take_lock_file(const std::string& lock, long& holder) {
    char text[16];
    std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(getpid()));
    // Written whole under a name of our own, then linked to the lock's name: whoever reads the
    // lock file finds a complete pid, and of two programs taking it at once one wins.
    std::string mine = lock_dir_ + "/LTMP." + std::to_string(getpid());
    for (int attempt = 0; attempt < 2; ++attempt) {
        unlink(mine.c_str());
        Fd fd(::open(mine.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!fd) return LockResult::none;  // a folder we cannot write: the flock alone holds
        bool written = ::write(fd.get(), text, 11) == 11;
        written = fd.close_checked() && written;
        int linked = written ? link(mine.c_str(), lock.c_str()) : -1;
        int e = errno;
        unlink(mine.c_str());
        if (!written) return LockResult::none;
        if (linked == 0) return LockResult::taken;
        if (e != EEXIST) return LockResult::none;
        long pid = lock_file_pid(lock);
        if (pid == getpid()) return LockResult::taken;
        // Held by a live program (one of another user's answers EPERM): the port is in use.
        if (pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) {
            holder = pid;
            return LockResult::held;
        }
        // Stale: its program is gone, or it names none. Taken away, and the lock taken afresh.
        if (unlink(lock.c_str()) != 0 && errno != ENOENT) {
            // Another user's in a sticky folder: it stays, and so does the port's own guard
            // (flock and exclusive mode); a stale lock keeps nobody off the line.
            int u = errno;
            if (told_stale_.insert(lock).second && report_) {
                struct stat st {};
                std::string owner = "an unknown user";
                if (lstat(lock.c_str(), &st) == 0) {
                    const passwd* pw = getpwuid(st.st_uid);
                    owner = pw != nullptr ? std::string(pw->pw_name)
                                          : "uid " + std::to_string(st.st_uid);
                }
                report_(Priority::warning,
                        "COM" + std::to_string(com_) + " (" + path_ + "): the lock file " + lock +
                            " of " + owner + " names no running program but cannot be removed (" +
                            std::strerror(u) + "); the port is taken without it");
            }
            return LockResult::none;
        }
    }
    return LockResult::none;
}

long SerialPort::live_holder() const {
    if (lock_dir_.empty()) return 0;
    for (const std::string& lock : lock_files_for(path_, lock_dir_)) {
        long pid = lock_file_pid(lock);
        if (pid > 0 && pid != getpid() && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM))
            return pid;
    }
    return 0;
}

std::string SerialPort::in_use(long holder) {
    return "in use by another program" +
           (holder > 0 ? " (pid " + std::to_string(holder) + ", by its lock file)"
                       : std::string()) +
           "; the link counts as lost until it lets go";
}

bool SerialPort::take_lock_files(long& holder) {
    if (lock_dir_.empty()) return true;
    for (const std::string& lock : lock_files_for(path_, lock_dir_)) {
        LockResult r = take_lock_file(lock, holder);
        if (r == LockResult::held) {
            drop_lock_files();
            return false;
        }
        if (r == LockResult::taken) lock_paths_.push_back(lock);
    }
    return true;
}

void SerialPort::drop_lock_files() {
    for (const std::string& lock : lock_paths_)
        if (lock_file_pid(lock) == getpid()) unlink(lock.c_str());
    lock_paths_.clear();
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
    if (tcsetattr(fd_.get(), TCSANOW, &t) != 0) {
        int e = errno;
        // Whatever the driver refuses (parity, a speed), the line is raw with echo off while we
        // hold it: a tty left cooked would echo the controller's frames back down the wire.
        termios raw = saved_;
        make_quiet(raw);
        bool is_raw = tcsetattr(fd_.get(), TCSANOW, &raw) == 0;
        tell(Trouble::settings, std::string("the line settings were refused: ") + std::strerror(e) +
                                    (is_raw ? "; the line is raw at the device's own settings"
                                            : "; not even raw mode was taken"));
        return;
    }
    if (is_pty_) return;
    termios back{};
    if (tcgetattr(fd_.get(), &back) != 0) return;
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
    ioctl(fd_.get(), dtr_ ? TIOCMBIS : TIOCMBIC, &dtr);
    ioctl(fd_.get(), rts_ ? TIOCMBIS : TIOCMBIC, &rts);
}

bool SerialPort::send_pending(std::int64_t now_ns) {
    if (!have_tail_) return true;
    if (!fd_) {
        have_tail_ = false;
        return true;
    }
    ssize_t n = ::write(fd_.get(), &tail_, 1);
    if (n == 1) {
        have_tail_ = false;
        return true;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR)
        lose(std::string("write failed: ") + std::strerror(errno), now_ns);
    return false;
}

void SerialPort::write_byte(std::uint8_t byte, std::int64_t now_ns) {
    // Every message is a pair, and one lost byte would put every later one out of step for
    // the controller: the pair goes in one write, or is dropped whole.
    if (pair_bytes_ == 0) {
        pair_[0] = byte;
        pair_bytes_ = 1;
        send_pending(now_ns);
        return;
    }
    pair_[1] = byte;
    pair_bytes_ = 0;
    auto drop = [this] {
        dropped_ += 2;
        ++messages_dropped_;
    };
    if (!fd_ || !send_pending(now_ns)) {
        drop();
        return;
    }
    ssize_t n = ::write(fd_.get(), pair_, 2);
    if (n == 2) return;
    if (n == 1) {
        // The tty took half: the rest goes out before anything else, so the pair stays whole.
        tail_ = pair_[1];
        have_tail_ = true;
        send_pending(now_ns);
        return;
    }
    drop();
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    lose(std::string("write failed: ") + std::strerror(errno), now_ns);
}

void SerialPort::service(short revents, std::deque<HostEvent>& out, std::int64_t now_ns) {
    if (!fd_) return;
    send_pending(now_ns);
    if (!fd_) return;
    if (revents & POLLIN) {
        // Drain what the tty holds, up to a bound, so one burst cannot hold up the ticks.
        std::uint8_t buf[4096];
        for (int rounds = 0; rounds < 16; ++rounds) {
            ssize_t n = ::read(fd_.get(), buf, sizeof buf);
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
    if (!wanted_ || fd_ || now_ns < next_retry_ns_) return;
    open_now(now_ns);
}

std::int64_t SerialPort::retry_in(std::int64_t now_ns) const {
    if (!wanted_ || fd_) return -1;
    return next_retry_ns_ > now_ns ? next_retry_ns_ - now_ns : 0;
}

void SerialPort::release(bool drain) {
    if (!fd_) return;
    // The rest of a pair half sent goes out before the line is given back.
    for (int tries = 0; drain && have_tail_ && tries < 50 && fd_; ++tries) {
        if (send_pending(monotonic_ns())) break;
        timespec pause{0, 2'000'000};
        nanosleep(&pause, nullptr);
    }
    if (!fd_) return;
    if (have_saved_) {
        // Let what we sent last leave the line under our settings (bounded: a line held up by
        // its old flow control must not hold up the exit), then give the settings back.
        std::int64_t until = monotonic_ns() + 200'000'000;
        int queued = 0;
        while (drain && ioctl(fd_.get(), TIOCOUTQ, &queued) == 0 && queued > 0 &&
               monotonic_ns() < until) {
            timespec pause{0, 2'000'000};
            nanosleep(&pause, nullptr);
        }
        termios back = given_back(saved_);
        tcsetattr(fd_.get(), TCSANOW, &back);
    }
    ioctl(fd_.get(), TIOCNXCL);
    // Also lets go of the flock. A close that fails at the end (the device going in the middle
    // of the drain) may have lost the last bytes sent.
    if (!fd_.close_checked() && drain && report_) {
        const int e = errno;
        report_(Priority::warning, "COM" + std::to_string(com_) + " (" + path_ +
                                       "): closing: " + std::strerror(e) +
                                       "; the last bytes sent may not have left");
    }
    drop_lock_files();
    have_saved_ = false;
    have_tail_ = false;  // half a pair is never finished on another device
}

void SerialPort::give_back_now() const {
    if (fd_ && have_saved_) {
        termios back = given_back(saved_);
        tcsetattr(fd_.get(), TCSANOW, &back);
    }
    for (const std::string& lock : lock_paths_) unlink(lock.c_str());
}

void SerialPort::give_back() {
    release(true);
    wanted_ = false;
}

}  // namespace r47::host
