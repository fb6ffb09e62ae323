// The panel window's parts for one window system each, below its SDL part (panel_window.cpp):
// X11 (panel_window_x11.cpp) and Wayland (panel_window_wayland.cpp). Only the window uses them.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace r47::host {

class PanelWindow;

// The monotonic clock in nanoseconds: the present pacing and the display probe's wait.
std::int64_t now_ns();

// The terminal's exit code when the display goes away at the very end.
constexpr int display_gone_code = 4;

// How long a display may take to answer the first request before it counts as none. A Wayland
// compositor may start its X bridge only when the first client connects, which on a loaded panel
// PC at boot takes seconds.
constexpr int display_answer_ms = 10000;

enum class WindowManager { unknown, none, running };

enum class DisplayAnswer { answered, unreachable, silent, quit };

// Opens and closes one connection to the X display NAME, not waiting longer than
// display_answer_ms nor past a quit signal on quit_fd; manager: whether the display has a
// window manager, once it answered.
DisplayAnswer probe_x_display(const char* name, int quit_fd, WindowManager& manager);
// Whether a window manager runs on the X display of a window already made (unknown off X11).
WindowManager x_window_manager(SDL_Window* window);
// Puts Xlib's handlers in place for the panel's window: a connection that breaks or a window
// destroyed marks the panel lost; hook runs where an old Xlib ends the process itself.
void watch_x_connection(PanelWindow* panel, SDL_Window* window, void (*hook)());
// The panel is going: the handlers no longer reach it.
void forget_x_window(PanelWindow* panel);
// From now on, a connection that breaks ends the process with display_gone_code.
void end_when_x_connection_breaks();
// The X connection's descriptor, or -1 for any other video driver.
int x11_connection_fd(SDL_Window* window);

// The Wayland connection ended with an error (false off Wayland).
bool wayland_connection_broken(SDL_Window* window);

}  // namespace r47::host
