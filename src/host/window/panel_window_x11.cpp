// The panel window's X11 part: the display asked whether it answers before SDL opens it, the
// window manager looked for, and Xlib's handlers for a connection that breaks or a window that
// goes.
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "host/fd.h"
#include "host/window/panel_window.h"
#include "host/window/panel_window_parts.h"
#include "host/window/window_surface.h"

namespace r47::host {

namespace {

// Xlib, as SDL loaded it (or as the probe loads it before SDL does: the same copy either way).
struct Xlib {
    using Display = void;
    Display* (*open_display)(const char*) = nullptr;
    int (*close_display)(Display*) = nullptr;
    int (*(*set_io_error_handler)(int (*)(Display*)))(Display*) = nullptr;
    void (*set_io_error_exit_handler)(Display*, void (*)(Display*, void*), void*) = nullptr;
    void* set_error_handler = nullptr;
    Window (*default_root_window)(Display*) = nullptr;
    Status (*get_window_attributes)(Display*, Window, XWindowAttributes*) = nullptr;

    bool load(bool already_loaded) {
        void* x = dlopen("libX11.so.6", RTLD_NOW | (already_loaded ? RTLD_NOLOAD : RTLD_LOCAL));
        if (x == nullptr) return false;
        open_display = reinterpret_cast<decltype(open_display)>(dlsym(x, "XOpenDisplay"));
        close_display = reinterpret_cast<decltype(close_display)>(dlsym(x, "XCloseDisplay"));
        set_io_error_handler =
            reinterpret_cast<decltype(set_io_error_handler)>(dlsym(x, "XSetIOErrorHandler"));
        // Xlib 1.7 and later: the handler that would otherwise call exit() may return instead.
        set_io_error_exit_handler = reinterpret_cast<decltype(set_io_error_exit_handler)>(
            dlsym(x, "XSetIOErrorExitHandler"));
        set_error_handler = dlsym(x, "XSetErrorHandler");
        default_root_window =
            reinterpret_cast<decltype(default_root_window)>(dlsym(x, "XDefaultRootWindow"));
        get_window_attributes =
            reinterpret_cast<decltype(get_window_attributes)>(dlsym(x, "XGetWindowAttributes"));
        return open_display != nullptr && close_display != nullptr;
    }

    // Whether a window manager runs on the display: it is the one client that redirects the
    // root window's children (only one may). Without one nobody answers a request to go full
    // screen, and SDL would wait for the answer.
    bool window_manager(Display* d) const {
        if (default_root_window == nullptr || get_window_attributes == nullptr) return true;
        XWindowAttributes a{};
        if (get_window_attributes(static_cast<::Display*>(d), default_root_window(d), &a) == 0)
            return true;
        return (a.all_event_masks & SubstructureRedirectMask) != 0;
    }
};

PanelWindow* the_window = nullptr;

// Set once the window is being taken down at the very end: the line, its lock and the settings
// have been given back, and a connection that breaks now only has the process left to end.
// Xlib, finding the connection dead inside SDL's teardown, would otherwise go round waiting for
// a reply that never comes, for ever.
std::atomic<bool> tearing_down{false};

void io_error_exit(void*, void*);
void (*set_exit_handler)(void*, void (*)(void*, void*), void*) = nullptr;

// Xlib calls these when the connection to the X server broke (server ended, the client
// killed). The first only keeps Xlib from printing its own lines, and gives every connection
// the second (SDL may hold more than the window's: Xlib's own exit handler would exit(1), the
// code of a bad parameter); the second, where Xlib has it, replaces its exit(): the window
// marks itself lost and the terminal ends in order.
int quiet_io_error(void* display) {
    if (tearing_down) _exit(display_gone_code);
    if (set_exit_handler != nullptr && display != nullptr)
        set_exit_handler(display, io_error_exit, nullptr);
    return 0;
}
void io_error_exit(void*, void*) {
    if (tearing_down) _exit(display_gone_code);
    if (the_window != nullptr) the_window->lost_by_x();
}
// Without the exit handler (an Xlib older than 1.7) Xlib ends the process on return: the ttys
// are given back first by the host's hook.
void (*last_chance)() = nullptr;
int io_error_no_exit_handler(void*) {
    if (last_chance) last_chance();
    _exit(4);
}

// A protocol error (a request about a window someone destroyed, say) is not worth ending the
// terminal for: Xlib's default handler would call exit(). A destroyed window of ours is the
// display going away for the terminal.
struct XErrorEventLayout {
    int type;
    void* display;
    unsigned long resourceid;
    unsigned long serial;
    unsigned char error_code;
    unsigned char request_code;
    unsigned char minor_code;
};
unsigned long our_x_window = 0;
int x_protocol_error(void*, void* event) {
    const auto* e = static_cast<const XErrorEventLayout*>(event);
    constexpr unsigned char bad_window = 3, bad_drawable = 9;
    if ((e->error_code == bad_window || e->error_code == bad_drawable) &&
        e->resourceid == our_x_window && the_window != nullptr)
        the_window->lost_by_x();
    return 0;
}

}  // namespace

// Opens and closes one connection to the X display on a thread of its own: a server that
// accepts the connection and never answers would hold SDL's start for ever, and the quit
// signals must still end the terminal meanwhile.
// manager: whether the display has a window manager, once it answered.
DisplayAnswer probe_x_display(const char* name, int quit_fd, WindowManager& manager) {
    Xlib x;
    if (!x.load(false)) return DisplayAnswer::answered;  // SDL will say what is missing
    // Shared with the thread, which may outlive the wait (a display that never answers): the
    // descriptor it answers on goes with whichever of the two lets go last.
    struct Result {
        std::atomic<int> answer{-1};
        std::atomic<bool> window_manager{true};
        Fd done_fd;
    };
    auto result = std::make_shared<Result>();
    result->done_fd.reset(eventfd(0, EFD_CLOEXEC));
    if (!result->done_fd) return DisplayAnswer::answered;
    std::string display = name;
    std::thread([result, display, x] {
        bool reached = false;
        {
            const std::unique_ptr<void, int (*)(void*)> d(x.open_display(display.c_str()),
                                                          x.close_display);
            reached = d != nullptr;
            if (reached) result->window_manager = x.window_manager(d.get());
        }
        result->answer = reached ? 1 : 0;
        std::uint64_t one = 1;
        ssize_t n = write(result->done_fd.get(), &one, sizeof one);
        (void)n;
    }).detach();
    pollfd fds[2] = {{result->done_fd.get(), POLLIN, 0}, {quit_fd, POLLIN, 0}};
    std::int64_t until = now_ns() + std::int64_t{display_answer_ms} * 1'000'000;
    for (;;) {
        int left = static_cast<int>((until - now_ns()) / 1'000'000);
        if (left <= 0) return DisplayAnswer::silent;  // the thread stays blocked; the process ends
        if (poll(fds, quit_fd >= 0 ? 2 : 1, left) < 0) continue;
        if (fds[0].revents & POLLIN) break;
        if (quit_fd >= 0 && (fds[1].revents & POLLIN)) return DisplayAnswer::quit;
    }
    if (result->answer != 1) return DisplayAnswer::unreachable;
    manager = result->window_manager ? WindowManager::running : WindowManager::none;
    return DisplayAnswer::answered;
}

// The same question on SDL's own connection, for a window already made (a window manager may
// have started or ended since).
WindowManager x_window_manager(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!window_system(window, SDL_SYSWM_X11, info)) return WindowManager::unknown;
    Xlib x;
    if (!x.load(true)) return WindowManager::unknown;
    return x.window_manager(info.info.x11.display) ? WindowManager::running : WindowManager::none;
}

void watch_x_connection(PanelWindow* panel, SDL_Window* window, void (*hook)()) {
    the_window = panel;
    SDL_SysWMinfo info;
    if (!window_system(window, SDL_SYSWM_X11, info)) return;
    Xlib x;
    if (!x.load(true)) return;
    our_x_window = info.info.x11.window;
    if (x.set_error_handler != nullptr) {
        using Handler = int (*)(void*, void*);
        reinterpret_cast<Handler (*)(Handler)>(x.set_error_handler)(x_protocol_error);
    }
    if (x.set_io_error_handler == nullptr) return;
    if (x.set_io_error_exit_handler != nullptr) {
        set_exit_handler = x.set_io_error_exit_handler;
        x.set_io_error_handler(quiet_io_error);
        x.set_io_error_exit_handler(info.info.x11.display, io_error_exit, nullptr);
    } else {
        last_chance = hook;
        x.set_io_error_handler(io_error_no_exit_handler);
    }
}

void forget_x_window(PanelWindow* panel) {
    if (the_window == panel) the_window = nullptr;
}

void end_when_x_connection_breaks() {
    tearing_down = true;
}

// The X connection's descriptor, or -1 for any other video driver (their queues are watched by
// the host's watcher thread instead).
int x11_connection_fd(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!window_system(window, SDL_SYSWM_X11, info)) return -1;
    return ConnectionNumber(info.info.x11.display);
}

}  // namespace r47::host
