// The real r47clcd as a child process, in a directory of its own, its output kept in files.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/pty_pair.h"

extern char** environ;

namespace r47::test {

inline std::string read_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs a program with the test's environment changed by env (an empty value removes the
// variable), stdout and stderr into files of dir. Ended by its id only.
class ChildProcess {
  public:
    // stderr_fd >= 0: the child's standard error goes there instead of into a file.
    ChildProcess(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env, const std::string& dir,
                 const std::string& name, int stderr_fd = -1)
        : out_path_(dir + "/" + name + ".out"), err_path_(dir + "/" + name + ".err") {
        std::vector<std::string> vars;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string v = *e;
            std::string key = v.substr(0, v.find('='));
            if (env.count(key) == 0) vars.push_back(v);
        }
        for (const auto& [k, v] : env)
            if (!v.empty()) vars.push_back(k + "=" + v);
        pid_ = fork();
        if (pid_ == 0) {
            // The program starts as a shell would start it: every signal at its default and
            // none blocked, whatever the test runner did to its own process. Whatever the
            // program needs otherwise, it must do for itself.
            for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(stderr_fd >= 0 ? stderr_fd : err, 2);
            if (chdir(dir.c_str()) != 0) _exit(126);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            std::vector<char*> envp;
            for (auto& v : vars) envp.push_back(v.data());
            envp.push_back(nullptr);
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
    }
    ~ChildProcess() {
        if (running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && !exited_; }
    void signal(int sig) {
        if (running()) kill(pid_, sig);
    }

    // The exit code, or -1 if it has not ended within timeout_ms (a signal gives 128 + n).
    int wait_exit(int timeout_ms) {
        std::int64_t until = monotonic_ns() + std::int64_t{timeout_ms} * 1'000'000;
        while (!exited_) {
            int status = 0;
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exited_ = true;
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (monotonic_ns() > until) return -1;
            timespec pause{0, 10'000'000};
            nanosleep(&pause, nullptr);
        }
        return code_;
    }

    std::string out() const { return read_text(out_path_); }
    std::string err() const { return read_text(err_path_); }

  private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int code_ = -1;
    std::string out_path_;
    std::string err_path_;
};

// The terminal's environment for a test: its COM1 and its display. SDL loads the window
// system's GL libraries at run time and unloads them at exit, so what they keep allocated can no
// longer be named by a leak suppression; the real binary runs with AddressSanitizer and
// UndefinedBehaviorSanitizer but without leak detection (the in-process tests keep it).
inline std::map<std::string, std::string> terminal_env(const std::string& com1,
                                                       const std::string& display) {
    std::map<std::string, std::string> env;
    env["R47CLCD_COM1"] = com1;
    env["R47CLCD_SCALE"] = "1";
    const char* asan = std::getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = std::string(asan != nullptr && *asan != '\0' ? asan : "") +
                          (asan != nullptr && *asan != '\0' ? ":" : "") + "detect_leaks=0";
    if (display.empty()) {
        // No desktop: the panel goes to SDL's off-screen window, which draws nowhere.
        env["SDL_VIDEODRIVER"] = "offscreen";
        env["DISPLAY"] = "";
    } else {
        env["DISPLAY"] = display;
        env["SDL_VIDEODRIVER"] = "";
    }
    env["WAYLAND_DISPLAY"] = "";
    return env;
}

inline std::string terminal_binary() {
    return R47_BINARY_DIR "/r47clcd";
}

// Reads the controller's end until the terminal's first status pair (0x0F, status) arrived, and
// returns everything read up to then and for settle_ms after.
inline std::vector<std::uint8_t> await_status_pair(PtyPair& pty, int timeout_ms,
                                                   int settle_ms = 300) {
    std::vector<std::uint8_t> got;
    std::int64_t until = monotonic_ns() + std::int64_t{timeout_ms} * 1'000'000;
    auto has_pair = [&] {
        for (std::size_t i = 0; i + 1 < got.size(); ++i)
            if (got[i] == 0x0F) return true;
        return false;
    };
    while (!has_pair() && monotonic_ns() < until) {
        auto more = pty.receive(1, 100);
        got.insert(got.end(), more.begin(), more.end());
    }
    if (!has_pair()) return {};
    auto rest = pty.receive(64, settle_ms);
    got.insert(got.end(), rest.begin(), rest.end());
    return got;
}

// Reads the controller's end for up to timeout_ms until the pair first, second arrives (pairs
// taken whole, so the stream stays in step).
inline bool await_pair(PtyPair& pty, std::uint8_t first, std::uint8_t second, int timeout_ms) {
    std::vector<std::uint8_t> seen;
    std::int64_t until = monotonic_ns() + std::int64_t{timeout_ms} * 1'000'000;
    while (monotonic_ns() < until) {
        auto more = pty.receive(1, 200);
        seen.insert(seen.end(), more.begin(), more.end());
        for (std::size_t i = 0; i + 1 < seen.size(); i += 2)
            if (seen[i] == first && seen[i + 1] == second) return true;
    }
    return false;
}

}  // namespace r47::test
