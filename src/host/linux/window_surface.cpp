#include "host/linux/window_surface.h"

#include <SDL.h>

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

}  // namespace

std::unique_ptr<WindowSurface> sdl_window_surface(SDL_Window* window) {
    if (SDL_GetWindowSurface(window) == nullptr) return nullptr;
    return std::make_unique<SdlWindowSurface>(window);
}

}  // namespace r47::host

namespace r47::host {
std::unique_ptr<WindowSurface> x11_image_surface(SDL_Window*) {
    return nullptr;
}
std::unique_ptr<WindowSurface> wayland_shm_surface(SDL_Window*) {
    return nullptr;
}
}  // namespace r47::host
