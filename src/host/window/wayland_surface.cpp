// SDL's Wayland driver has no software window surface: without a GL renderer under it,
// SDL_GetWindowSurface fails there, no buffer is ever attached to the window's wl_surface, and a
// Wayland surface without a buffer is never shown. The picture goes into shared-memory buffers
// attached to SDL's own surface instead; SDL keeps the window, its configure and the input.
#include <SDL.h>
#include <SDL_syswm.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>
#include <memory>

#include "host/fd.h"
#include "host/window/window_surface.h"

namespace r47::host {

namespace {

// The protocol objects this surface makes, each destroyed by its own call.
struct WaylandDestroy {
    void operator()(wl_event_queue* q) const { wl_event_queue_destroy(q); }
    void operator()(wl_registry* r) const { wl_registry_destroy(r); }
    void operator()(wl_shm* s) const { wl_shm_destroy(s); }
    void operator()(wl_shm_pool* p) const { wl_shm_pool_destroy(p); }
    void operator()(wl_buffer* b) const { wl_buffer_destroy(b); }
};
template <typename T>
using Wayland = std::unique_ptr<T, WaylandDestroy>;

class WaylandShmSurface : public WindowSurface {
  public:
    static std::unique_ptr<WindowSurface> make(SDL_Window* window) {
        SDL_SysWMinfo info;
        if (!window_system(window, SDL_SYSWM_WAYLAND, info)) return nullptr;
        std::unique_ptr<WaylandShmSurface> s(new WaylandShmSurface());
        s->window_ = window;
        s->display_ = info.info.wl.display;
        s->surface_ = info.info.wl.surface;
        // A queue of our own, so that SDL's dispatching never runs our listeners and ours never
        // runs SDL's.
        s->queue_.reset(wl_display_create_queue(s->display_));
        auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(s->display_));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), s->queue_.get());
        s->registry_.reset(wl_display_get_registry(wrapper));
        wl_proxy_wrapper_destroy(wrapper);
        wl_registry_add_listener(s->registry_.get(), &registry_listener, s.get());
        wl_display_roundtrip_queue(s->display_, s->queue_.get());
        if (s->shm_ == nullptr) return nullptr;
        return s;
    }

    ~WaylandShmSurface() override {
        for (auto& b : buffers_) drop(b);
        if (!abandoned_) return;
        // On a broken connection every call would only fail again: the objects are let go of.
        (void)shm_.release();
        (void)registry_.release();
        (void)queue_.release();
    }

    bool begin(Frame& f) override {
        if (abandoned_) return false;
        wl_display_dispatch_queue_pending(display_, queue_.get());  // the releases that came
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        if (w <= 0 || h <= 0) return false;
        // The buffer on screen, where the compositor has let go of it, holds the last picture:
        // only the changes go into it. Otherwise the other one, brought up to date first.
        bool front_fits = front_ >= 0 && fits(buffers_[front_], w, h);
        int pick = front_fits && !buffers_[front_].busy ? front_ : -1;
        f.fresh = false;
        if (pick < 0) {
            int other = front_ < 0 ? 0 : 1 - front_;
            if (buffers_[other].busy) {
                // Both still with the compositor: wait for one (a compositor answers within a
                // frame; a dead one breaks the connection, and the roundtrip returns).
                if (wl_display_roundtrip_queue(display_, queue_.get()) < 0) return false;
                if (buffers_[other].busy) return false;
            }
            Buffer& b = buffers_[other];
            if (!fits(b, w, h) && !allocate(b, w, h)) return false;
            if (front_fits)
                std::memcpy(b.data, buffers_[front_].data, b.size);
            else
                f.fresh = true;
            pick = other;
        }
        drawing_ = pick;
        Buffer& b = buffers_[pick];
        f.pixels = static_cast<std::uint8_t*>(b.data);
        f.pitch = b.stride;
        f.w = b.w;
        f.h = b.h;
        return true;
    }

    void end(const std::vector<WindowRect>& changed) override {
        if (abandoned_ || drawing_ < 0) return;
        Buffer& b = buffers_[drawing_];
        wl_surface_attach(surface_, b.buffer.get(), 0, 0);
        bool by_buffer = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface_)) >=
                         WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION;
        for (const auto& r : changed) {
            if (by_buffer)
                wl_surface_damage_buffer(surface_, r.x0, r.y0, r.width(), r.height());
            else
                wl_surface_damage(surface_, r.x0, r.y0, r.width(), r.height());
        }
        wl_surface_commit(surface_);
        wl_display_flush(display_);
        b.busy = true;
        front_ = drawing_;
        drawing_ = -1;
    }

    PixelFormat format() const override { return {}; }  // XRGB8888, the page's own

    void abandon() override { abandoned_ = true; }

  private:
    struct Buffer {
        Wayland<wl_buffer> buffer;
        void* data = nullptr;
        std::size_t size = 0;
        int w = 0, h = 0, stride = 0;
        bool busy = false;
    };

    WaylandShmSurface() = default;

    static bool fits(const Buffer& b, int w, int h) {
        return b.buffer != nullptr && b.w == w && b.h == h;
    }

    bool allocate(Buffer& b, int w, int h) {
        drop(b);
        int stride = w * 4;
        std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(h);
        // The pool's memory stays with the mapping and the compositor's copy of the descriptor.
        const Fd fd(memfd_create("r47clcd-window", MFD_CLOEXEC));
        if (!fd) return false;
        if (ftruncate(fd.get(), static_cast<off_t>(size)) != 0) return false;
        void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
        if (data == MAP_FAILED) return false;
        const Wayland<wl_shm_pool> pool(
            wl_shm_create_pool(shm_.get(), fd.get(), static_cast<std::int32_t>(size)));
        b.buffer.reset(
            wl_shm_pool_create_buffer(pool.get(), 0, w, h, stride, WL_SHM_FORMAT_XRGB8888));
        wl_buffer_add_listener(b.buffer.get(), &buffer_listener, &b);
        b.data = data;
        b.size = size;
        b.w = w;
        b.h = h;
        b.stride = stride;
        b.busy = false;
        return true;
    }

    void drop(Buffer& b) {
        if (abandoned_) (void)b.buffer.release();  // see the destructor
        b.buffer.reset();
        if (b.data != nullptr) munmap(b.data, b.size);
        b = Buffer{};
    }

    static void global(void* self, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t) {
        auto* s = static_cast<WaylandShmSurface*>(self);
        if (std::strcmp(interface, wl_shm_interface.name) == 0 && s->shm_ == nullptr)
            s->shm_.reset(
                static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1)));
    }
    static void global_remove(void*, wl_registry*, std::uint32_t) {}
    static void released(void* buffer, wl_buffer*) { static_cast<Buffer*>(buffer)->busy = false; }

    static constexpr wl_registry_listener registry_listener = {&global, &global_remove};
    static constexpr wl_buffer_listener buffer_listener = {&released};

    SDL_Window* window_ = nullptr;
    wl_display* display_ = nullptr;
    wl_surface* surface_ = nullptr;
    // Declared in the order they are made, so that they go in the opposite one.
    Wayland<wl_event_queue> queue_;
    Wayland<wl_registry> registry_;
    Wayland<wl_shm> shm_;
    Buffer buffers_[2];
    int front_ = -1, drawing_ = -1;
    bool abandoned_ = false;
};

}  // namespace

std::unique_ptr<WindowSurface> wayland_shm_surface(SDL_Window* window) {
    return WaylandShmSurface::make(window);
}

}  // namespace r47::host
