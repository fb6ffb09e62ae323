// A private X server (Xvfb) for the window tests, and the few X tools they drive it with.
// Everything is skipped cleanly on a machine without them.
#pragma once

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#define R47_HAVE_XLIB_TYPES 1
#endif

#include "host/pty_pair.h"

namespace r47::test {

inline bool on_path(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= p.size()) {
        std::size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::string candidate = p.substr(start, end - start) + "/" + tool;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Runs a shell command line made by the test (no outside input in it) and returns its stdout.
inline std::string capture(const std::string& command) {
    std::string out;
    if (FILE* f = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        pclose(f);
    }
    return out;
}

// A binary PPM (P6, 8 bits) as 0x00RRGGBB, row after row; empty if it is not one.
inline std::vector<std::uint32_t> parse_ppm(const std::string& ppm, int& width, int& height) {
    width = height = 0;
    int maxval = 0, used = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &used) != 3 ||
        maxval != 255)
        return {};
    std::size_t at = static_cast<std::size_t>(used) + 1;
    std::size_t count = static_cast<std::size_t>(width) * height;
    if (ppm.size() < at + 3 * count) return {};
    std::vector<std::uint32_t> px(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(ppm[at + 3 * i + k]); };
        px[i] = (std::uint32_t{b(0)} << 16) | (std::uint32_t{b(1)} << 8) | b(2);
    }
    return px;
}

class XDisplay {
  public:
    static bool tools_present(std::string& missing) {
        for (const char* t : {"Xvfb", "xdotool", "import", "xwininfo"}) {
            if (!on_path(t)) {
                missing = t;
                return false;
            }
        }
        return true;
    }

    explicit XDisplay(const std::string& screen = "1024x768x24") {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        std::int64_t until = monotonic_ns() + 15'000'000'000;
        pollfd p{fds[0], POLLIN, 0};
        while (monotonic_ns() < until && poll(&p, 1, 500) >= 0) {
            if (!(p.revents & (POLLIN | POLLHUP))) continue;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~XDisplay() { stop(); }
    // The X server goes away, as when a desktop session ends under a program.
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    const std::string& name() const { return name_; }
    pid_t pid() const { return pid_; }
    std::string run(const std::string& command) const {
        return capture("DISPLAY=" + name_ + " timeout 20 " + command + " 2>/dev/null");
    }

    // Gives the keyboard focus to a window and waits until the server says it has it.
    bool focus(unsigned long window, int timeout_ms) const {
        std::int64_t until = monotonic_ns() + std::int64_t{timeout_ms} * 1'000'000;
        while (monotonic_ns() < until) {
            run("xdotool windowfocus --sync " + std::to_string(window));
            if (std::strtoul(run("xdotool getwindowfocus").c_str(), nullptr, 10) == window)
                return true;
            timespec pause{0, 100'000'000};
            nanosleep(&pause, nullptr);
        }
        return false;
    }

    // The id of the first mapped window with exactly this title, or 0 once timeout_ms have passed.
    unsigned long find_window(const std::string& title, int timeout_ms) const {
        std::int64_t until = monotonic_ns() + std::int64_t{timeout_ms} * 1'000'000;
        while (monotonic_ns() < until) {
            std::string out = run("xdotool search --onlyvisible --name '^" + title + "$'");
            if (!out.empty()) return std::strtoul(out.c_str(), nullptr, 10);
            timespec pause{0, 100'000'000};
            nanosleep(&pause, nullptr);
        }
        return 0;
    }

    unsigned long root_window() const {
        std::string out = run("xwininfo -root");
        std::size_t at = out.find("Window id: ");
        return at == std::string::npos ? 0 : std::strtoul(out.c_str() + at + 11, nullptr, 16);
    }

    // The window's picture as 0x00RRGGBB, row after row; empty if it could not be read.
    std::vector<std::uint32_t> grab(unsigned long window, int& width, int& height) const {
        return parse_ppm(run("import -window " + std::to_string(window) + " -depth 8 ppm:-"), width,
                         height);
    }

    // Asks the window to close as a desktop's close button does (WM_DELETE_WINDOW). Xlib is
    // opened at run time, so the test binary itself does not depend on it.
    // It runs in a child of its own, which ends with _exit, so whatever Xlib keeps allocated
    // never reaches this process's leak check.
    bool close_window(unsigned long window) const {
        pid_t child = fork();
        if (child == 0) _exit(send_close(window) ? 0 : 1);
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

  private:
    bool send_close(unsigned long window) const {
#ifdef R47_HAVE_XLIB_TYPES
        void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (xlib == nullptr) return false;
        auto open_display =
            reinterpret_cast<Display* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
        auto intern =
            reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(xlib, "XInternAtom"));
        auto send = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(
            dlsym(xlib, "XSendEvent"));
        auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XFlush"));
        auto close_display = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XCloseDisplay"));
        bool ok = false;
        if (open_display && intern && send && flush && close_display) {
            if (Display* d = open_display(name_.c_str())) {
                XEvent e{};
                e.xclient.type = ClientMessage;
                e.xclient.window = window;
                e.xclient.message_type = intern(d, "WM_PROTOCOLS", False);
                e.xclient.format = 32;
                e.xclient.data.l[0] = static_cast<long>(intern(d, "WM_DELETE_WINDOW", False));
                e.xclient.data.l[1] = CurrentTime;
                ok = send(d, window, False, NoEventMask, &e) != 0;
                flush(d);
                close_display(d);
            }
        }
        return ok;
#else
        (void)window;
        return false;
#endif
    }

    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace r47::test
