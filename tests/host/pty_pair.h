// A pty whose master end the test holds, raw, as the controller's end of the line.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace r47::test {

// Opens the terminal's end of a pty and leaves it in settings a terminal would not choose (a
// cooked, echoing line), so that a test can see that the terminal gives exactly these back.
// Returns the descriptor (-1 on failure) with the settings as they then read.
inline int open_cooked_view(const std::string& slave, termios& settings) {
    int fd = open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    tcgetattr(fd, &settings);
    settings.c_lflag |= ICANON | ECHO;
    settings.c_iflag |= ICRNL;
    tcsetattr(fd, TCSANOW, &settings);
    tcgetattr(fd, &settings);
    return fd;
}

// Local modes as the terminal gives a tty back: as it found them, but with no kind of echo, since
// the controller goes on sending once nobody holds the line.
inline tcflag_t without_echo(tcflag_t lflag) {
    return lflag &
           ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE);
}

inline std::int64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

class PtyPair {
  public:
    PtyPair() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        slave_path_ = ptsname(master_);
        termios t{};
        tcgetattr(master_, &t);
        cfmakeraw(&t);
        tcsetattr(master_, TCSANOW, &t);
    }
    ~PtyPair() { close_master(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master_ >= 0 && !slave_path_.empty(); }
    const std::string& slave_path() const { return slave_path_; }
    int master() const { return master_; }

    void send(const std::vector<std::uint8_t>& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

    // What arrives, at most count bytes, waiting up to timeout_ms for them. Bytes that came in
    // the same read beyond count are kept for the next call, so callers that read a message at
    // a time stay in step with the stream.
    std::vector<std::uint8_t> receive(std::size_t count, int timeout_ms) {
        std::vector<std::uint8_t> got;
        std::int64_t until = monotonic_ns() + std::int64_t{timeout_ms} * 1'000'000;
        for (;;) {
            std::size_t take = std::min(count - got.size(), held_.size());
            got.insert(got.end(), held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(take));
            held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(take));
            if (got.size() >= count) break;
            std::int64_t left = (until - monotonic_ns()) / 1'000'000;
            if (left <= 0) break;
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            std::uint8_t buf[256];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            held_.insert(held_.end(), buf, buf + n);
        }
        return got;
    }

    void close_master() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

  private:
    int master_ = -1;
    std::string slave_path_;
    std::vector<std::uint8_t> held_;
};

// A directory of its own for a test, removed with what is in it.
class TempDir {
  public:
    TempDir() {
        std::string name = (std::filesystem::temp_directory_path() / "r47host-XXXXXX").string();
        if (mkdtemp(name.data()) != nullptr) path_ = name;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Points link at target, replacing what was there in one step (as udev does with by-id links).
inline bool point_link(const std::string& link, const std::string& target) {
    std::string fresh = link + ".new";
    unlink(fresh.c_str());
    if (symlink(target.c_str(), fresh.c_str()) != 0) return false;
    return rename(fresh.c_str(), link.c_str()) == 0;
}

}  // namespace r47::test
