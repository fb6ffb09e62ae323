// Descriptors and C streams that close themselves. Whoever holds an Fd owns the descriptor: it
// goes with the holder, or with the Fd it is moved into, and nothing else closes it.
//
// The destructor and reset() close and forget the outcome, which is right for sockets, pipes,
// timers and anything only read. Where a close can still tell of lost data (a file written, a
// serial device whose driver flushes on close), the holder calls close_checked() and looks at
// its answer.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <utility>

namespace r47::host {

class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    // The descriptor, -1 when none is held.
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }

    // Hands the descriptor over to whoever takes the result, and holds none.
    [[nodiscard]] int release() { return std::exchange(fd_, -1); }

    // Closes what is held and holds fd instead.
    void reset(int fd = -1) {
        const int old = std::exchange(fd_, fd);
        if (old >= 0 && old != fd) ::close(old);
    }

    // Closes now: false, with errno set, when the close reported an error. Holds none either
    // way (Linux frees the descriptor even when close fails, so it is never closed twice).
    [[nodiscard]] bool close_checked() {
        if (fd_ < 0) return true;
        return ::close(std::exchange(fd_, -1)) == 0;
    }

  private:
    int fd_ = -1;
};

struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
// A stream only read, or one whose writer has nothing left to say when its close fails.
using File = std::unique_ptr<std::FILE, CloseFile>;

}  // namespace r47::host
