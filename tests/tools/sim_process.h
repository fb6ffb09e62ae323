// The simulator as a process for the tests: started with its arguments, its pty opened from the
// terminal's side, its output collected, and ended by its pid if it overstays.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace r47::test {

using Clock = std::chrono::steady_clock;

class Simulator {
  public:
    // Starts r47sim with the arguments and reads the line it names first ("pty /dev/pts/4");
    // with no first word, reads nothing (for a run that ends before it makes a line).
    bool start(const std::vector<std::string>& args, const std::string& first_word = "pty ") {
        int out[2], err[2];
        if (pipe(out) != 0) return false;
        if (pipe(err) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::string binary = std::string(R47_BINARY_DIR) + "/r47sim";
        std::vector<char*> argv{binary.data()};
        std::vector<std::string> copies = args;
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Started as a shell starts it: every signal at its default, none blocked.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        int r = posix_spawn(&pid_, binary.c_str(), &actions, &attr, argv.data(), environ);
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
        fcntl(err_, F_SETFL, O_NONBLOCK);
        if (r != 0) return false;
        if (first_word.empty()) return true;
        std::string first = read_line(5000);
        if (first.rfind(first_word, 0) != 0) return false;
        pty_path = first.substr(first_word.size());
        return true;
    }

    // Everything the simulator prints until it ends (at most limit_ms), and its exit code.
    int finish(int limit_ms, std::string& printed) {
        auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
        char buf[512];
        while (Clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                ssize_t n = read(out_, buf, sizeof buf);
                if (n <= 0) break;
                output.append(buf, static_cast<std::size_t>(n));
            }
            take_errors();
        }
        // Its output ends just before it does.
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < deadline)
            poll(nullptr, 0, 10);
        if (done == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            printed = output;
            return -1;
        }
        pid_ = -1;
        printed = output;
        take_errors();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Asks it to end, as Ctrl+C would.
    void interrupt() { signal(SIGINT); }
    void signal(int sig) {
        if (pid_ > 0) kill(pid_, sig);
    }

    ~Simulator() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }

    std::string pty_path;
    std::string output;
    std::string errors;  // what it wrote to standard error

  private:
    void take_errors() {
        char buf[512];
        for (ssize_t n; (n = read(err_, buf, sizeof buf)) > 0;)
            errors.append(buf, static_cast<std::size_t>(n));
    }

    std::string read_line(int limit_ms) {
        auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
        std::string line;
        char c;
        while (Clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            if (read(out_, &c, 1) != 1) break;
            if (c == '\n') return line;
            line.push_back(c);
        }
        return line;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

// The terminal's side: reads bytes with a deadline.
struct Terminal {
    int fd = -1;
    std::vector<std::uint8_t> received;
    ~Terminal() {
        if (fd >= 0) close(fd);
    }
    // Reads until at least count bytes have come in, or the time is up.
    bool read_until(std::size_t count, int limit_ms) {
        auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
        std::uint8_t buf[512];
        while (received.size() < count && Clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) received.insert(received.end(), buf, buf + n);
        }
        return received.size() >= count;
    }
    void say(std::initializer_list<std::uint8_t> bytes) {
        std::vector<std::uint8_t> v(bytes);
        ASSERT_EQ(write(fd, v.data(), v.size()), static_cast<ssize_t>(v.size()));
    }
};

}  // namespace r47::test
