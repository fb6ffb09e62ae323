// The window's pixel memory, whichever way it reaches the display: SDL's own window surface,
// an X image for the visuals SDL has no surface for (depths 8 and 30), or shared-memory buffers
// on SDL's Wayland surface (SDL's Wayland driver has no software surface of its own). No GL.
#pragma once

#include <SDL_syswm.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "host/window/page_scaler.h"

struct SDL_Window;

namespace r47::host {

class WindowSurface {
  public:
    struct Frame {
        std::uint8_t* pixels = nullptr;
        int pitch = 0;
        int w = 0, h = 0;
        // The memory does not hold the last picture (a new buffer): draw all of it.
        bool fresh = false;
    };
    virtual ~WindowSurface() = default;
    // The window's pixels at its present size, to draw into; false when there are none now.
    virtual bool begin(Frame& frame) = 0;
    // Sends what was drawn: the rectangles of the window that changed.
    virtual void end(const std::vector<WindowRect>& changed) = 0;
    virtual PixelFormat format() const = 0;
    // The display connection is gone: touch nothing of it any more.
    virtual void abandon() {}
};

// The window system's handles of the window, when it is on that system (X11 or Wayland).
bool window_system(SDL_Window* window, SDL_SYSWM_TYPE system, SDL_SysWMinfo& info);

// SDL's window surface; null when SDL has none for this window (its error says why).
std::unique_ptr<WindowSurface> sdl_window_surface(SDL_Window* window);
// An X image put into the window, in the window's visual and colour map; null when the window
// is not on X11 or its visual is neither true colour nor a colour map.
std::unique_ptr<WindowSurface> x11_image_surface(SDL_Window* window);
// Shared-memory buffers attached to SDL's Wayland surface; null when not on Wayland.
std::unique_ptr<WindowSurface> wayland_shm_surface(SDL_Window* window);

}  // namespace r47::host
