#include "host/window/panel_window.h"

#include <SDL.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "host/window/keymap.h"
#include "host/window/panel_window_parts.h"
#include "host/window/window_surface.h"
#include "platform/vga.h"

namespace r47::host {

namespace {
constexpr int logical_w = platform::Vga::width;
constexpr int logical_h = platform::Vga::height;

const char* env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? v : nullptr;
}

// With no desktop at all, SDL would try every driver it knows and could settle on one that
// draws nowhere. Without a desktop only the console's own display can show the panel.
void choose_video_driver() {
    if (env("SDL_VIDEODRIVER") != nullptr) return;  // the integrator asked for one
    if (env("DISPLAY") != nullptr || env("WAYLAND_DISPLAY") != nullptr) return;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, env("XDG_RUNTIME_DIR") ? "wayland,kmsdrm" : "kmsdrm");
}

bool draws_nowhere(const char* driver) {
    if (driver == nullptr) return true;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked != nullptr && std::strstr(asked, driver) != nullptr) return false;
    return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
           std::strcmp(driver, "evdev") == 0;
}

// SDL would take X11 for this start: DISPLAY is set and no other driver was asked for first.
bool x11_first() {
    if (env("DISPLAY") == nullptr) return false;
    const char* asked = env("SDL_VIDEODRIVER");
    return asked == nullptr || std::strncmp(asked, "x11", 3) == 0;
}

// The changed part of the page into out, as rectangles; 0 when nothing changed.
constexpr int max_rects = platform::Vga::max_changed_rects;
int render_changes(const platform::Vga& vga, std::uint32_t* out, PageRect* rects) {
    platform::ChangedRect got[max_rects];
    int n = vga.render_changed_rects(out, got);
    for (int i = 0; i < n; ++i) rects[i] = {got[i].x0, got[i].y0, got[i].x1, got[i].y1};
    return n;
}

}  // namespace

std::int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void PanelWindow::lost_by_x() {
    lost_ = true;
}

std::unique_ptr<PanelWindow> PanelWindow::open(const HostConfig& config, int quit_fd,
                                               void (*last_chance_hook)(), std::string& error,
                                               OpenFailure& failure) {
    failure = OpenFailure::no_display;
    // The host's signalfd handles SIGINT and SIGTERM; SDL must not turn them into its own quit.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A 640x480 page needs no GPU and no renderer: the parts that changed are widened straight
    // into the window's own pixels and only they go to the display server. That keeps the GL
    // libraries (and their 60 MB) out of the process.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    choose_video_driver();
    WindowManager manager = WindowManager::unknown;
    if (x11_first()) {
        const char* name = env("DISPLAY");
        switch (probe_x_display(name, quit_fd, manager)) {
            case DisplayAnswer::answered:
                break;
            case DisplayAnswer::unreachable:
                error = std::string("the X display ") + name + " could not be reached";
                return nullptr;
            case DisplayAnswer::silent:
                error = std::string("the X display ") + name + " did not answer within " +
                        std::to_string(display_answer_ms / 1000) + " s";
                return nullptr;
            case DisplayAnswer::quit:
                failure = OpenFailure::quit;
                error = "a quit signal came first";
                return nullptr;
        }
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        // With no desktop named, the terminal itself chose the console's display: SDL's words
        // would name its own drivers, which tell a person nothing.
        bool chosen_here = env("SDL_VIDEODRIVER") == nullptr && env("DISPLAY") == nullptr &&
                           env("WAYLAND_DISPLAY") == nullptr;
        error = chosen_here ? "neither DISPLAY nor WAYLAND_DISPLAY is set, and the console's "
                              "display cannot be opened"
                            : SDL_GetError();
        return nullptr;
    }
    if (draws_nowhere(SDL_GetCurrentVideoDriver())) {
        error = "no desktop and no console display";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        return nullptr;
    }
    std::unique_ptr<PanelWindow> w(new PanelWindow());
    w->config_ = config;
    w->driver_ = SDL_GetCurrentVideoDriver();
    w->fit_ = config.fit;
    SDL_Rect screen{0, 0, logical_w, logical_h};
    SDL_GetDisplayBounds(0, &screen);
    SDL_Rect usable = screen;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = screen;
    int fits = PageLayout::fitting_scale(usable.w, usable.h);
    w->whole_scale_ = config.scale > 0 ? std::min(config.scale, fits) : fits;
    if (config.scale > fits && config.report)
        config.report(Priority::warning, "R47CLCD_SCALE=" + std::to_string(config.scale) +
                                             " does not fit the " + std::to_string(usable.w) + "x" +
                                             std::to_string(usable.h) + " screen; using " +
                                             std::to_string(fits));
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    int width = logical_w * w->whole_scale_, height = logical_h * w->whole_scale_;
    if (config.fit || config.panel) {
        // As large as the usable part of the screen takes the page at 4:3, or the panel's band.
        PageLayout l = config.panel ? PageLayout::panel(usable.w, usable.h)
                                    : PageLayout::fit(usable.w, usable.h);
        width = l.page().width();
        height = l.page().height();
    }
    w->screen_ = screen;
    w->windowed_w_ = width;
    w->windowed_h_ = height;
    if (config.fullscreen) {
        // Asked for at the screen's size: with no window manager to make it full screen, the
        // window covers the screen all the same. Where it is known that none runs (a bare X
        // server), the window is only made at the screen's size: asked to go full screen, SDL
        // would wait for a window manager's answer that never comes.
        flags |= SDL_WINDOW_BORDERLESS;
        if (manager != WindowManager::none) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        x = screen.x;
        y = screen.y;
        width = screen.w;
        height = screen.h;
    }
    // On Wayland SDL hands a window over to libdecor (where installed) once it is configured,
    // dropping the shell surface it made first; libdecor's frame then needs dispatching that a
    // window without a renderer never gets, and the surface is never shown. The compositor's
    // own decorations (or none, in a kiosk) do.
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
    w->window_.reset(SDL_CreateWindow("r47clcd", x, y, width, height, flags));
    if (w->window_ == nullptr) {
        error = SDL_GetError();
        return nullptr;
    }
    failure = OpenFailure::none;
    watch_x_connection(w.get(), w->window_.get(), last_chance_hook);
    SDL_DisplayMode mode{};
    int display = SDL_GetWindowDisplayIndex(w->window_.get());
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0)
        w->refresh_ns_ = 1'000'000'000 / mode.refresh_rate;
    w->surface_ = sdl_window_surface(w->window_.get());
    std::string why = SDL_GetError();  // before the X image's calls clear it
    if (!w->surface_) w->surface_ = x11_image_surface(w->window_.get());
    if (!w->surface_) w->surface_ = wayland_shm_surface(w->window_.get());
    if (!w->surface_ && config.report)
        config.report(Priority::error,
                      "the display cannot show the panel (" + why + "); the window stays dark");
    w->pixels_.assign(static_cast<std::size_t>(logical_w) * logical_h, 0);
    w->wake_event_type_ = SDL_RegisterEvents(1);
    w->connection_fd_ = x11_connection_fd(w->window_.get());
    w->fullscreen_ = config.fullscreen;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(w->window_.get(), &ww, &wh);
    w->layout_for(ww, wh);
    // In full screen the desktop's own shortcuts (Alt+F4, Ctrl+F1, ...) reach the soft keys.
    if (w->fullscreen_) SDL_SetWindowKeyboardGrab(w->window_.get(), SDL_TRUE);
    return w;
}

bool PanelWindow::connection_broken() const {
    if (lost_) return true;
    if (wayland_connection_broken(window_.get())) return true;
    if (connection_fd_ < 0) return false;
    pollfd p{connection_fd_, POLLIN, 0};
    if (poll(&p, 1, 0) < 0) return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
    char c = 0;
    return (p.revents & POLLIN) && recv(connection_fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

void PanelWindow::tear_down_or_end(const Report& report) {
    if (lost_) return;
    end_when_x_connection_breaks();
    if (connection_broken()) {
        if (report) report(Priority::warning, "the display went away; ending");
        _exit(display_gone_code);
    }
}

void PanelWindow::DestroyWindow::operator()(SDL_Window* window) const {
    SDL_DestroyWindow(window);
}

PanelWindow::~PanelWindow() {
    forget_x_window(this);
    // A connection that broke is not closed: every call on it would only fail again.
    if (lost_) {
        (void)window_.release();
        return;
    }
    surface_.reset();
    window_.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

std::string PanelWindow::describe() const {
    std::string s = "display " + driver_ + ", ";
    s += fullscreen_ ? "full screen " : "window ";
    s += std::to_string(layout_.window_w()) + "x" + std::to_string(layout_.window_h());
    int pct = layout_.scale_percent();
    std::string scale = std::to_string(pct / 100);
    if (pct % 100 != 0)
        scale += "." + std::to_string(pct % 100 / 10) + (pct % 10 ? std::to_string(pct % 10) : "");
    s += config_.panel ? ", panel scale " : ", scale ";
    s += scale;
    return s;
}

void PanelWindow::set_mode(std::uint8_t mode) {
    graphics_ = mode == 0x12;
    exposed_ = true;
}

void PanelWindow::layout_for(int w, int h) {
    // The panel's band asked for: as large as the window takes it. A whole scale asked for:
    // that, or less where the window (or the screen, full screen) is smaller. Otherwise full
    // screen, or fit asked for: as large as the window allows; in a window the largest whole
    // scale that fits the desktop.
    if (config_.panel)
        layout_ = PageLayout::panel(w, h);
    else if (fullscreen_ && config_.scale > 0)
        layout_ = PageLayout::whole(w, h, std::min(config_.scale, PageLayout::fitting_scale(w, h)));
    else if (fullscreen_ || fit_)
        layout_ = PageLayout::fit(w, h);
    else
        layout_ = PageLayout::whole(w, h, std::min(whole_scale_, PageLayout::fitting_scale(w, h)));
}

void PanelWindow::refresh(const platform::Vga& vga) {
    if (lost_) return;
    PageRect rects[max_rects];
    int count = 0;
    if (graphics_) {
        if (!exposed_ && vga.change_count() == shown_change_) return;
        // A controller that floods the line changes the page every few milliseconds; the eye
        // gains nothing from more than one picture a refresh of the display, so a change that
        // comes sooner is held until the refresh has passed, and the host's wait ends then.
        std::int64_t now = now_ns();
        if (!exposed_ && now - last_present_ns_ < refresh_ns_) {
            held_ = true;
            return;
        }
        held_ = false;
        shown_change_ = vga.change_count();
        if (exposed_) {
            vga.render_rgb(pixels_.data());
        } else {
            count = render_changes(vga, pixels_.data(), rects);
            if (count == 0) return;
        }
    } else {
        if (!exposed_) return;
        std::fill(pixels_.begin(), pixels_.end(), 0u);
        shown_change_ = ~std::uint64_t{0};
    }
    bool whole = exposed_;
    exposed_ = false;
    if (whole) {
        rects[0] = {0, 0, logical_w, logical_h};
        count = 1;
    }
    present(rects, count, whole);
    if (watchers_ && !watchers_->empty())
        watchers_->page_presented({pixels_.data(), logical_w, logical_h, rects, count});
}

void PanelWindow::present(const PageRect* rects, int count, bool whole_window) {
    if (!surface_) return;
    WindowSurface::Frame f;
    if (!surface_->begin(f)) {
        exposed_ = true;  // what was not sent goes out whole with the next present
        return;
    }
    if (f.w != layout_.window_w() || f.h != layout_.window_h()) layout_for(f.w, f.h);
    if (f.w != layout_.window_w() || f.h != layout_.window_h() || f.fresh) whole_window = true;
    scaler_.set_format(surface_->format());
    presented_pixels_ +=
        scaler_.draw(layout_, pixels_.data(), rects, count, whole_window, f.pixels, f.pitch, sent_);
    surface_->end(sent_);
    last_present_ns_ = now_ns();
    held_ = false;
    ++presents_;
    maybe_queued_ = true;  // the present waited for the server's reply, reading what came with it
}

int PanelWindow::ms_to_held_present() const {
    if (!held_) return -1;
    std::int64_t left = last_present_ns_ + refresh_ns_ - now_ns();
    return left <= 0 ? 0 : static_cast<int>((left + 999'999) / 1'000'000);
}

void PanelWindow::toggle_fullscreen() {
    fullscreen_ = !fullscreen_;
    bool by_hand = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0 &&
                   x_window_manager(window_.get()) == WindowManager::none;
    if (by_hand) {
        // No window manager to ask: the window itself goes to the screen's place and size, and
        // back to the size the start gave it, centred, as the start does.
        if (fullscreen_) {
            // The size first: the move's notice then carries the new size, not a passing old one.
            SDL_SetWindowBordered(window_.get(), SDL_FALSE);
            SDL_SetWindowSize(window_.get(), screen_.w, screen_.h);
            SDL_SetWindowPosition(window_.get(), screen_.x, screen_.y);
        } else {
            SDL_SetWindowSize(window_.get(), windowed_w_, windowed_h_);
            SDL_SetWindowPosition(window_.get(), screen_.x + (screen_.w - windowed_w_) / 2,
                                  screen_.y + (screen_.h - windowed_h_) / 2);
            SDL_SetWindowBordered(window_.get(), SDL_TRUE);
        }
    } else {
        SDL_SetWindowFullscreen(window_.get(), fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    SDL_SetWindowKeyboardGrab(window_.get(), fullscreen_ ? SDL_TRUE : SDL_FALSE);
    exposed_ = true;
    maybe_queued_ = true;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_.get(), &w, &h);
    layout_for(w, h);
}

void PanelWindow::wait(int timeout_ms, Events& out) {
    if (lost_) {
        pump(out);
        return;
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, timeout_ms < 0 ? -1 : timeout_ms) != 0) handle(e, out);
}

void PanelWindow::mark_lost() {
    lost_ = true;
    if (surface_) surface_->abandon();
}

void PanelWindow::pump(Events& out) {
    if (!lost_) {
        SDL_Event e;
        while (!lost_ && SDL_PollEvent(&e) != 0) handle(e, out);
        maybe_queued_ = false;
    }
    if (lost_ && !lost_filed_) {
        lost_filed_ = true;
        mark_lost();
        input_.release_all(out);
        out.push_back({platform::HostEvent::Kind::quit, 0, 0});
    }
}

void PanelWindow::handle(const SDL_Event& e, Events& out) {
    auto page_x = [this](int x) { return layout_.page_x(x); };
    auto page_y = [this](int y) { return layout_.page_y(y); };
    switch (e.type) {
        case SDL_QUIT:
            if (wayland_connection_broken(window_.get())) {
                lost_ = true;
                return;
            }
            out.push_back({platform::HostEvent::Kind::quit, 0, 0});
            return;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    layout_for(e.window.data1, e.window.data2);
                    exposed_ = true;
                    return;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED:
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
            input_.pointer_down(InputTranslator::mouse, page_x(e.button.x), page_y(e.button.y),
                                out);
            return;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;
            input_.pointer_move(InputTranslator::mouse, page_x(e.motion.x), page_y(e.motion.y),
                                out);
            return;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
            input_.pointer_up(InputTranslator::mouse, out);
            return;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION: {
            // Finger positions come normalised to the window.
            int x = page_x(static_cast<int>(e.tfinger.x * static_cast<float>(layout_.window_w())));
            int y = page_y(static_cast<int>(e.tfinger.y * static_cast<float>(layout_.window_h())));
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
