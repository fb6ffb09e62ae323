// The panel window's Wayland part: a compositor that went away, told from the operator's close.
#include <SDL_syswm.h>
#include <dlfcn.h>

#include "host/window/panel_window_parts.h"
#include "host/window/window_surface.h"

namespace r47::host {

// The Wayland connection ended with an error (the compositor went away): SDL reports that as a
// plain quit, which must not read as the operator's close.
bool wayland_connection_broken(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!window_system(window, SDL_SYSWM_WAYLAND, info)) return false;
    void* wl = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (wl == nullptr) return false;
    auto get_error = reinterpret_cast<int (*)(void*)>(dlsym(wl, "wl_display_get_error"));
    return get_error != nullptr && get_error(info.info.wl.display) != 0;
}

}  // namespace r47::host
