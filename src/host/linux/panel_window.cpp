#include "host/linux/panel_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/linux/keymap.h"
#include "platform/vga.h"

namespace r47::host {

namespace {
constexpr int logical_w = platform::Vga::width;
constexpr int logical_h = platform::Vga::height;

// With no desktop at all, SDL would try every driver it knows and could settle on one that
// draws nowhere. Without a desktop only the console's own display can show the panel.
void choose_video_driver() {
    if (std::getenv("SDL_VIDEODRIVER") != nullptr) return;  // the integrator asked for one
    bool x11 = std::getenv("DISPLAY") != nullptr && *std::getenv("DISPLAY") != '\0';
    bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    bool runtime_dir = std::getenv("XDG_RUNTIME_DIR") != nullptr;
    if (x11 || wayland) return;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, runtime_dir ? "wayland,kmsdrm" : "kmsdrm");
}

bool draws_nowhere(const char* driver) {
    if (driver == nullptr) return true;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked != nullptr && std::strstr(asked, driver) != nullptr) return false;
    return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
           std::strcmp(driver, "evdev") == 0;
}

void (*lost_hook)() = nullptr;

// Called by Xlib when the connection to the X server broke; Xlib would call exit() from inside
// SDL next, with SDL's and the GL libraries' threads still running.
int display_lost(void*) {
    if (lost_hook) lost_hook();
    _exit(3);
}

// SDL loads libX11 itself; the handler goes into that same copy.
void watch_for_display_loss(void (*hook)()) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (x11 == nullptr) return;
    using IoHandler = int (*)(void*);
    auto set_handler = reinterpret_cast<IoHandler (*)(IoHandler)>(dlsym(x11, "XSetIOErrorHandler"));
    if (set_handler == nullptr) return;
    lost_hook = hook;
    set_handler(display_lost);
}

// The X connection's descriptor, or -1 for any other video driver (their queues are watched by
// the host's watcher thread instead).
int x11_connection_fd(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return -1;
    return ConnectionNumber(info.info.x11.display);
}

int fitting_scale() {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return std::max(1, std::min(usable.w / logical_w, usable.h / logical_h));
}
}  // namespace

std::unique_ptr<PanelWindow> PanelWindow::open(const HostConfig& config, void (*display_lost)(),
                                               std::string& error) {
    // The host's signalfd handles SIGINT and SIGTERM; SDL must not turn them into its own quit.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A 640x480 page scaled by whole numbers needs no GPU and no renderer: the rows that changed
    // are widened straight into the window's own surface and only they go to the display
    // server. That keeps the GL libraries (and their 60 MB) out of the process, and a present
    // after a small change sends a few rows, not the whole window.
    // SDL_FRAMEBUFFER_ACCELERATION in the environment may still put a renderer under it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    choose_video_driver();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    if (draws_nowhere(SDL_GetCurrentVideoDriver())) {
        error = "no desktop and no console display";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        return nullptr;
    }
    watch_for_display_loss(display_lost);
    std::unique_ptr<PanelWindow> w(new PanelWindow());
    int scale = config.scale > 0 ? config.scale : fitting_scale();
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (config.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w->window_ = SDL_CreateWindow("r47clcd", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  logical_w * scale, logical_h * scale, flags);
    if (w->window_ == nullptr) {
        error = SDL_GetError();
        return nullptr;
    }
    w->pixels_.assign(static_cast<std::size_t>(logical_w) * logical_h, 0);
    w->wake_event_type_ = SDL_RegisterEvents(1);
    w->connection_fd_ = x11_connection_fd(w->window_);
    w->fullscreen_ = config.fullscreen;
    // In full screen the desktop's own shortcuts (Alt+F4, Ctrl+F1, ...) reach the soft keys.
    if (w->fullscreen_) SDL_SetWindowKeyboardGrab(w->window_, SDL_TRUE);
    return w;
}

PanelWindow::~PanelWindow() {
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

void PanelWindow::set_mode(std::uint8_t mode) {
    graphics_ = mode == 0x12;
    exposed_ = true;
}

void PanelWindow::refresh(const platform::Vga& vga) {
    int first = 0, last = logical_h - 1;
    if (graphics_) {
        if (!exposed_ && vga.change_count() == shown_change_) return;
        // A controller that floods the line changes the page every few milliseconds; the eye
        // gains nothing from more than 25 pictures a second, so a change that comes sooner is
        // held until the interval has passed, and the host's wait ends then to show it.
        Uint64 now = SDL_GetTicks64();
        if (!exposed_ && now - last_present_ms_ < min_present_interval_ms) {
            held_ = true;
            return;
        }
        held_ = false;
        shown_change_ = vga.change_count();
        if (exposed_) vga.render_rgb(pixels_.data());
        else if (!vga.render_changed_rows(pixels_.data(), first, last)) return;
    } else {
        if (!exposed_) return;
        std::fill(pixels_.begin(), pixels_.end(), 0u);
        shown_change_ = ~std::uint64_t{0};
    }
    bool whole = exposed_;
    exposed_ = false;
    present(first, last, whole);
    if (watchers_ && !watchers_->empty()) {
        PageRect changed{0, first, logical_w, last + 1};
        watchers_->page_presented({pixels_.data(), logical_w, logical_h, &changed, 1});
    }
}

void PanelWindow::fit_to_surface(int w, int h) {
    surface_w_ = w;
    surface_h_ = h;
    scale_ = std::max(1, std::min(w / logical_w, h / logical_h));
    offset_x_ = std::max(0, (w - logical_w * scale_) / 2);
    offset_y_ = std::max(0, (h - logical_h * scale_) / 2);
    scaled_row_.assign(static_cast<std::size_t>(logical_w) * scale_, 0u);
}

void PanelWindow::present(int first_row, int last_row, bool whole_window) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    if (surface->w != surface_w_ || surface->h != surface_h_) {
        fit_to_surface(surface->w, surface->h);
        whole_window = true;
        first_row = 0;
        last_row = logical_h - 1;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    if (whole_window) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    // The page's pixels are 0x00RRGGBB, which is the window's own format on X11; any other
    // format gets each widened row converted.
    bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888;
    const int width = std::min(logical_w * scale_, surface->w - offset_x_);
    const int bpp = surface->format->BytesPerPixel;
    for (int y = first_row; y <= last_row; ++y) {
        const std::uint32_t* src = pixels_.data() + static_cast<std::size_t>(y) * logical_w;
        if (scale_ == 1) {
            std::copy(src, src + logical_w, scaled_row_.begin());
        } else {
            auto out = scaled_row_.begin();
            for (int x = 0; x < logical_w; ++x, out += scale_) std::fill_n(out, scale_, src[x]);
        }
        for (int r = 0; r < scale_; ++r) {
            int row = offset_y_ + y * scale_ + r;
            if (row >= surface->h) break;
            auto* dst = static_cast<std::uint8_t*>(surface->pixels) +
                        static_cast<std::ptrdiff_t>(row) * surface->pitch + offset_x_ * bpp;
            if (direct)
                std::memcpy(dst, scaled_row_.data(), static_cast<std::size_t>(width) * 4);
            else
                SDL_ConvertPixels(width, 1, SDL_PIXELFORMAT_RGB888, scaled_row_.data(), width * 4,
                                  surface->format->format, dst, surface->pitch);
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole_window) {
        SDL_UpdateWindowSurface(window_);
    } else {
        // Only the changed rows go to the display server.
        int top = offset_y_ + first_row * scale_;
        int height = std::min((last_row - first_row + 1) * scale_, surface->h - top);
        SDL_Rect rows{offset_x_, top, width, height};
        if (height > 0 && width > 0) SDL_UpdateWindowSurfaceRects(window_, &rows, 1);
    }
    last_present_ms_ = SDL_GetTicks64();
    held_ = false;
    ++presents_;
    maybe_queued_ = true;  // the present waited for the server's reply, reading what came with it
}

int PanelWindow::ms_to_held_present() const {
    if (!held_) return -1;
    Uint64 since = SDL_GetTicks64() - last_present_ms_;
    return since >= min_present_interval_ms ? 0 : static_cast<int>(min_present_interval_ms - since);
}

void PanelWindow::toggle_fullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_SetWindowKeyboardGrab(window_, fullscreen_ ? SDL_TRUE : SDL_FALSE);
    exposed_ = true;
    maybe_queued_ = true;
}

void PanelWindow::wait(int timeout_ms, Events& out) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, timeout_ms < 0 ? -1 : timeout_ms) != 0) handle(e, out);
}

void PanelWindow::pump(Events& out) {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) handle(e, out);
    maybe_queued_ = false;
}

void PanelWindow::handle(const SDL_Event& e, Events& out) {
    switch (e.type) {
        case SDL_QUIT:
            out.push_back({platform::HostEvent::Kind::quit, 0, 0});
            return;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    exposed_ = true;
                    return;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    input_.release_all(out);
                    return;
                case SDL_WINDOWEVENT_LEAVE:
                    input_.pointer_up(InputTranslator::mouse, out);
                    return;
                default:
                    return;
            }
        case SDL_KEYDOWN: {
            SDL_Scancode sc = e.key.keysym.scancode;
            bool enter = sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER;
            if (enter && (e.key.keysym.mod & KMOD_ALT)) {
                if (!e.key.repeat) toggle_fullscreen();
                enter_swallowed_ = true;
                return;
            }
            Set1Key k = set1_key(sc);
            if (k.code != 0) input_.key_down(k.code, k.grey, e.key.repeat != 0, out);
            return;
        }
        case SDL_KEYUP: {
            SDL_Scancode sc = e.key.keysym.scancode;
            bool enter = sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER;
            if (enter && enter_swallowed_) {
                enter_swallowed_ = false;
                return;
            }
            Set1Key k = set1_key(sc);
            if (k.code == 0) return;
            const Uint8* state = SDL_GetKeyboardState(nullptr);
            input_.key_up(k.code, k.grey, state[sc] != 0, out);
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
            // Touches arrive as finger events; SDL's mouse copies of them are ignored.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
            input_.pointer_down(InputTranslator::mouse, logical(e.button.x, offset_x_),
                               logical(e.button.y, offset_y_), out);
            return;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;
            input_.pointer_move(InputTranslator::mouse, logical(e.motion.x, offset_x_),
                               logical(e.motion.y, offset_y_), out);
            return;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
            input_.pointer_up(InputTranslator::mouse, out);
            return;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION: {
            // Finger positions come normalised to the window.
            int x = logical(static_cast<int>(e.tfinger.x * surface_w_), offset_x_);
            int y = logical(static_cast<int>(e.tfinger.y * surface_h_), offset_y_);
            if (e.type == SDL_FINGERDOWN) {
                input_.pointer_down(e.tfinger.fingerId, x, y, out);
            } else {
                input_.pointer_move(e.tfinger.fingerId, x, y, out);
            }
            return;
        }
        case SDL_FINGERUP:
            input_.pointer_up(e.tfinger.fingerId, out);
            return;
        default:
            return;
    }
}

}  // namespace r47::host
