#include "host/window/window_surface.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstdlib>

namespace r47::host {

namespace {

class SdlWindowSurface : public WindowSurface {
  public:
    explicit SdlWindowSurface(SDL_Window* window) : window_(window) {}

    bool begin(Frame& f) override {
        SDL_Surface* s = SDL_GetWindowSurface(window_);
        if (s == nullptr) return false;
        if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
        locked_ = s;
        f.pixels = static_cast<std::uint8_t*>(s->pixels);
        f.pitch = s->pitch;
        f.fresh = s != last_;
        f.w = s->w;
        f.h = s->h;
        last_ = s;
        format_.bytes_per_pixel = s->format->BytesPerPixel;
        format_.r_mask = s->format->Rmask;
        format_.g_mask = s->format->Gmask;
        format_.b_mask = s->format->Bmask;
        return true;
    }

    void end(const std::vector<WindowRect>& changed) override {
        if (locked_ != nullptr && SDL_MUSTLOCK(locked_)) SDL_UnlockSurface(locked_);
        locked_ = nullptr;
        rects_.clear();
        for (const auto& r : changed) rects_.push_back({r.x0, r.y0, r.width(), r.height()});
        if (!rects_.empty())
            SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
    }

    PixelFormat format() const override { return format_; }

  private:
    SDL_Window* window_;
    SDL_Surface* locked_ = nullptr;
    SDL_Surface* last_ = nullptr;
    PixelFormat format_;
    std::vector<SDL_Rect> rects_;
};

// Xlib's calls, from the copy SDL loaded.
struct XCalls {
    Status (*get_window_attributes)(Display*, Window, XWindowAttributes*) = nullptr;
    XImage* (*create_image)(Display*, Visual*, unsigned, int, int, char*, unsigned, unsigned, int,
                            int) = nullptr;
    int (*put_image)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned,
                     unsigned) = nullptr;
    GC (*create_gc)(Display*, Drawable, unsigned long, XGCValues*) = nullptr;
    int (*free_gc)(Display*, GC) = nullptr;
    int (*flush)(Display*) = nullptr;
    int (*install_colormap)(Display*, Colormap) = nullptr;
    int (*store_colors)(Display*, Colormap, XColor*, int) = nullptr;

    bool load() {
        void* x = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (x == nullptr) return false;
        auto sym = [x](auto& f, const char* name) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(x, name));
            return f != nullptr;
        };
        return sym(get_window_attributes, "XGetWindowAttributes") &&
               sym(create_image, "XCreateImage") && sym(put_image, "XPutImage") &&
               sym(create_gc, "XCreateGC") && sym(free_gc, "XFreeGC") && sym(flush, "XFlush") &&
               sym(install_colormap, "XInstallColormap") && sym(store_colors, "XStoreColors");
    }
};

// An X image holds the call that destroys it (and its pixels with it).
struct DestroyImage {
    void operator()(XImage* image) const { image->f.destroy_image(image); }
};

// For the visuals SDL has no window surface for: a 10-bit true colour visual (depth 30) and the
// DirectColor visual SDL takes at depth 8. The picture is kept in an X image of the window's own
// visual and the changed rectangles are put into the window.
class XImageSurface : public WindowSurface {
  public:
    static std::unique_ptr<WindowSurface> make(SDL_Window* window) {
        SDL_SysWMinfo info;
        if (!window_system(window, SDL_SYSWM_X11, info)) return nullptr;
        std::unique_ptr<XImageSurface> s(new XImageSurface());
        if (!s->x_.load()) return nullptr;
        s->sdl_window_ = window;
        s->display_ = info.info.x11.display;
        s->window_ = info.info.x11.window;
        XWindowAttributes a{};
        if (!s->x_.get_window_attributes(s->display_, s->window_, &a)) return nullptr;
        s->visual_ = a.visual;
        s->depth_ = a.depth;
        s->colormap_ = a.colormap;
        // SDL itself makes no window on a colour-map visual (its displays skip them): what
        // comes here is true colour or DirectColor, given by masks either way.
        if (a.visual->c_class != TrueColor && a.visual->c_class != DirectColor) return nullptr;
        if (a.visual->c_class == DirectColor) s->linear_ramps();
        if (!a.map_installed && a.screen != nullptr && a.colormap != a.screen->cmap) {
            // On an 8-bit screen SDL takes a DirectColor visual with a colour map of its own,
            // which a window manager installs when the window has the focus. A panel's screen
            // often has no window manager: the terminal is all it shows, so it installs it.
            s->x_.install_colormap(s->display_, a.colormap);
        }
        s->gc_ = s->x_.create_gc(s->display_, s->window_, 0, nullptr);
        return s;
    }
    ~XImageSurface() override {
        if (abandoned_) {
            // The connection broke: nothing of it is touched again.
            (void)image_.release();
            return;
        }
        image_.reset();
        if (gc_ != nullptr) x_.free_gc(display_, gc_);
    }

    bool begin(Frame& f) override {
        if (abandoned_) return false;
        int w = 0, h = 0;
        SDL_GetWindowSize(sdl_window_, &w, &h);
        f.fresh = false;
        if (image_ == nullptr || image_->width != w || image_->height != h) {
            image_.reset();  // the old one goes before the new one is made
            image_.reset(x_.create_image(display_, visual_, static_cast<unsigned>(depth_), ZPixmap,
                                         0, nullptr, static_cast<unsigned>(w),
                                         static_cast<unsigned>(h), 32, 0));
            if (image_ == nullptr) return false;
            image_->data = static_cast<char*>(
                std::calloc(static_cast<std::size_t>(image_->bytes_per_line) * h, 1));
            if (image_->data == nullptr) {
                image_.reset();
                return false;
            }
            f.fresh = true;
        }
        f.pixels = reinterpret_cast<std::uint8_t*>(image_->data);
        f.pitch = image_->bytes_per_line;
        f.w = w;
        f.h = h;
        return true;
    }

    void end(const std::vector<WindowRect>& changed) override {
        if (image_ == nullptr || abandoned_) return;
        for (const auto& r : changed)
            x_.put_image(display_, window_, gc_, image_.get(), r.x0, r.y0, r.x0, r.y0,
                         static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()));
        x_.flush(display_);
    }

    PixelFormat format() const override {
        PixelFormat p;
        p.bytes_per_pixel = image_ != nullptr ? (image_->bits_per_pixel + 7) / 8 : 4;
        p.r_mask = static_cast<std::uint32_t>(visual_->red_mask);
        p.g_mask = static_cast<std::uint32_t>(visual_->green_mask);
        p.b_mask = static_cast<std::uint32_t>(visual_->blue_mask);
        return p;
    }

    void abandon() override { abandoned_ = true; }

  private:
    XImageSurface() = default;

    // A DirectColor map holds one ramp per channel; SDL fills them as if all three were equally
    // wide, which on a 3-3-2 visual makes black dark blue. Each channel gets its own ramp here.
    void linear_ramps() {
        std::vector<XColor> cells;
        auto ramp = [&](unsigned long mask, char flag) {
            if (mask == 0) return;
            int shift = __builtin_ctzl(mask);
            unsigned long levels = (mask >> shift) + 1;
            for (unsigned long i = 0; i < levels; ++i) {
                XColor c{};
                c.pixel = i << shift;
                auto v = static_cast<unsigned short>(i * 65535 / (levels - 1));
                c.red = c.green = c.blue = v;
                c.flags = flag;
                cells.push_back(c);
            }
        };
        ramp(visual_->red_mask, DoRed);
        ramp(visual_->green_mask, DoGreen);
        ramp(visual_->blue_mask, DoBlue);
        x_.store_colors(display_, colormap_, cells.data(), static_cast<int>(cells.size()));
    }

    XCalls x_;
    SDL_Window* sdl_window_ = nullptr;
    Display* display_ = nullptr;
    Window window_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    Colormap colormap_ = 0;
    GC gc_ = nullptr;
    std::unique_ptr<XImage, DestroyImage> image_;
    bool abandoned_ = false;
};

}  // namespace

std::unique_ptr<WindowSurface> x11_image_surface(SDL_Window* window) {
    return XImageSurface::make(window);
}

bool window_system(SDL_Window* window, SDL_SYSWM_TYPE system, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == system;
}

std::unique_ptr<WindowSurface> sdl_window_surface(SDL_Window* window) {
    if (SDL_GetWindowSurface(window) == nullptr) return nullptr;
    return std::make_unique<SdlWindowSurface>(window);
}

}  // namespace r47::host
