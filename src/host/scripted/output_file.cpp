#include "host/scripted/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace r47::host {

namespace {

std::string folder_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Nobody but this user (or root) can swap a name in the folder for something else: it is
// ours or root's, and others may not write it, or it is sticky (others may add names, but not
// take ours away).
bool folder_only_ours(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) return false;
    if (st.st_uid != geteuid() && st.st_uid != 0) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

constexpr int open_flags = O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

}  // namespace

Fd open_output_file(const std::string& path, std::string& why) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            why = std::strerror(errno);
            return {};
        }
        Fd fd(::open(path.c_str(), open_flags | O_CREAT | O_EXCL, 0600));
        if (!fd) why = std::strerror(errno);
        return fd;
    }
    if (S_ISLNK(st.st_mode)) {
        why = "it is a symbolic link, and a recording is never written through one";
        return {};
    }
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        if (st.st_uid != geteuid() && st.st_uid != 0) {
            why = std::string(S_ISFIFO(st.st_mode) ? "a FIFO" : "a device") +
                  " of another user (uid " + std::to_string(st.st_uid) + ") is there";
            return {};
        }
        Fd fd(::open(path.c_str(), open_flags));
        if (!fd) {
            why = errno == ENXIO ? "a FIFO that nobody reads" : std::strerror(errno);
            return {};
        }
        struct stat now {};
        if (fstat(fd.get(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
            why = "it changed while it was opened";
            return {};
        }
        return fd;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "it is not a file";
        return {};
    }
    if (st.st_uid != geteuid()) {
        why = "a file of another user (uid " + std::to_string(st.st_uid) +
              ") is there; it is left as it is";
        return {};
    }
    std::string folder = folder_of(path);
    if (!folder_only_ours(folder)) {
        why =
            "an earlier file is there, in a folder others may change; it is left as it is "
            "(remove it, or record under a new name)";
        return {};
    }
    // The user's own earlier recording: a new file takes its name in one step, so the old one
    // is never cut short and no link is ever followed.
    std::string temporary = path + ".XXXXXX";
    Fd fd(mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd) {
        why = std::strerror(errno);
        return {};
    }
    if (fchmod(fd.get(), 0600) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
        why = std::strerror(errno);
        fd.reset();
        unlink(temporary.c_str());
        return {};
    }
    int fl = fcntl(fd.get(), F_GETFL);
    fcntl(fd.get(), F_SETFL, (fl & ~O_ACCMODE) | O_NONBLOCK);
    return fd;
}

struct BackgroundFile::Shared {
    std::mutex m;
    std::condition_variable wake, finished;
    std::string pending;
    bool stopping = false;
    bool urgent = false;
    bool failed = false;
    bool done = false;
    bool told_dropping = false;
    std::uint64_t dropped = 0;
    std::uint64_t dropped_since = 0;
    std::chrono::steady_clock::time_point deadline{};
    Fd fd;
    Fd stop_fd;  // an eventfd that ends a poll() for room when the end has come
    std::size_t bound = 0;
    Report report;

    void say(const std::string& line) {
        // The capture goes on with gaps or stops; the panel runs: worth a look.
        if (report) report(Priority::warning, line);
    }

    // Writes all of text, waiting for room as long as it takes until the end's deadline.
    bool write_out(const std::string& text) {
        std::size_t at = 0;
        while (at < text.size()) {
            ssize_t n = ::write(fd.get(), text.data() + at, text.size() - at);
            if (n > 0) {
                at += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) {
                bool late = false;
                bool ending = false;
                int wait_ms = 100;
                {
                    std::lock_guard<std::mutex> l(m);
                    ending = stopping;
                    auto now = std::chrono::steady_clock::now();
                    late = stopping && now >= deadline;
                    if (stopping && !late)
                        wait_ms = static_cast<int>(
                            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)
                                .count() +
                            1);
                }
                if (late) {
                    std::size_t left = text.size() - at;
                    {
                        std::lock_guard<std::mutex> l(m);
                        left += pending.size();
                        pending.clear();
                    }
                    say("the file took nothing for " + std::to_string(finish_ms) +
                        " ms at the end; the last " + std::to_string(left) +
                        " bytes of the recording are lost");
                    return false;
                }
                // Until the end, the stop wakes the wait; from then on only room or the deadline.
                pollfd p[2] = {{fd.get(), POLLOUT, 0}, {stop_fd.get(), POLLIN, 0}};
                poll(p, ending ? 1 : 2, wait_ms);
                continue;
            }
            int e = n < 0 ? errno : ENOSPC;
            {
                std::lock_guard<std::mutex> l(m);
                failed = true;
                pending.clear();
            }
            say(std::string("cannot write: ") + std::strerror(e) + "; not recording from here");
            return false;
        }
        return true;
    }

    void run() {
        for (;;) {
            std::string batch;
            {
                std::unique_lock<std::mutex> l(m);
                wake.wait(l, [&] { return stopping || urgent || !pending.empty(); });
                // Lines come one by one; the thread takes them in batches, not one wake-up each.
                if (!stopping && !urgent)
                    wake.wait_for(l, std::chrono::milliseconds(50),
                                  [&] { return stopping || urgent; });
                urgent = false;
                batch.swap(pending);
                if (batch.empty() && stopping) break;
            }
            if (!batch.empty() && !write_out(batch)) break;
        }
        // A file system that writes behind (a network mount) tells of a lost write only here.
        if (!fd.close_checked()) {
            const int e = errno;
            bool told = false;
            {
                std::lock_guard<std::mutex> l(m);
                told = failed;
                failed = true;
            }
            if (!told)
                say(std::string("cannot write: ") + std::strerror(e) +
                    "; the end of the recording may be lost");
        }
        std::lock_guard<std::mutex> l(m);
        done = true;
        finished.notify_all();
    }
};

BackgroundFile::BackgroundFile(Fd fd, Report report, std::size_t bound)
    : shared_(std::make_shared<Shared>()) {
    shared_->fd = std::move(fd);
    shared_->bound = bound;
    shared_->report = std::move(report);
    shared_->stop_fd.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    thread_ = std::thread([s = shared_] { s->run(); });
}

BackgroundFile::~BackgroundFile() {
    auto& s = *shared_;
    {
        std::lock_guard<std::mutex> l(s.m);
        s.stopping = true;
        s.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(finish_ms);
    }
    s.wake.notify_all();
    std::uint64_t one = 1;
    if (s.stop_fd && ::write(s.stop_fd.get(), &one, sizeof one) < 0) {
    }
    bool done = false;
    {
        std::unique_lock<std::mutex> l(s.m);
        done = s.finished.wait_for(l, std::chrono::milliseconds(finish_ms + 200),
                                   [&] { return s.done; });
    }
    if (done) {
        thread_.join();
        return;
    }
    // Held in a write the kernel does not give back (a stalled network mount): the terminal
    // ends all the same, and the thread goes with the process.
    s.say("the file took nothing at the end; the last of the recording is lost");
    thread_.detach();
}

bool BackgroundFile::put(std::string_view text) {
    auto& s = *shared_;
    bool tell = false;
    bool was_empty = false;
    {
        std::lock_guard<std::mutex> l(s.m);
        if (s.failed) return false;
        if (s.pending.size() + text.size() > s.bound) {
            ++s.dropped;
            ++s.dropped_since;
            tell = !s.told_dropping;
            s.told_dropping = true;
        } else {
            was_empty = s.pending.empty();
            if (s.dropped_since > 0) {
                s.pending += "# " + std::to_string(s.dropped_since) +
                             " lines dropped here: the file did not keep up\n";
                s.dropped_since = 0;
            }
            s.pending.append(text);
        }
    }
    if (tell)
        s.say(
            "the file does not keep up (a reader that stopped, a slow disk); dropping what it "
            "cannot take, counted in the file");
    if (was_empty) s.wake.notify_one();
    return true;
}

void BackgroundFile::flush() {
    {
        std::lock_guard<std::mutex> l(shared_->m);
        shared_->urgent = true;
    }
    shared_->wake.notify_one();
}

bool BackgroundFile::failed() const {
    std::lock_guard<std::mutex> l(shared_->m);
    return shared_->failed;
}

std::uint64_t BackgroundFile::dropped_lines() const {
    std::lock_guard<std::mutex> l(shared_->m);
    return shared_->dropped;
}

}  // namespace r47::host
