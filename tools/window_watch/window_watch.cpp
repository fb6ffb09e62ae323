// r47window_watch: the operator's eye on the X server, for the measuring script. It learns from
// the X server when a window's contents change and when the server hands a window a key, and
// prints one line per event with the moment it arrived, in seconds of CLOCK_MONOTONIC (the clock
// of python's time.monotonic() and of the terminal's own timer):
//
//   ready   T                       watching: every top-level window now and to come
//   window  T ID                    a top-level window was created (and is watched from now on)
//   damage  T ID X Y W H            a rectangle of the window was drawn
//   lit     T ID                    (--lit) the first drawing with a pixel that is not black
//   key     T ID press|release CODE the server delivered a key to the window
//
//   r47window_watch [--lit]
//
// The damage extension reports each drawing as it happens, so a window that is presented twice
// gives two lines even when the second picture equals the first. Several clients may select key
// events on one window; the terminal gets them as before. --lit reads the drawn rectangle back
// after each damage line until it holds a pixel that is not black, which tells the panel from
// the black window that stands while the panel is dark; the read costs a round trip, so it stops
// once a window has shown something.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Watched {
    Window window;
    Damage damage;
    bool lit;
};

std::vector<Watched> watched;
bool want_lit = false;

double now_s() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Windows come and go under a watcher (an input-only window cannot be damaged, a window may be
// gone by the time the watcher asks for it): such errors concern one window, not the watch.
int ignore_error(Display*, XErrorEvent*) {
    return 0;
}

void watch(Display* dpy, Window w) {
    for (const Watched& x : watched)
        if (x.window == w) return;
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(dpy, w, &attrs) || attrs.c_class != InputOutput) return;
    XSelectInput(dpy, w, KeyPressMask | KeyReleaseMask);
    Damage d = XDamageCreate(dpy, w, XDamageReportRawRectangles);
    watched.push_back({w, d, false});
}

Watched* find(Drawable d) {
    for (Watched& x : watched)
        if (x.window == d) return &x;
    return nullptr;
}

bool shows_something(Display* dpy, Window w, int x, int y, int width, int height) {
    XImage* img = XGetImage(dpy, w, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (img == nullptr) return false;
    unsigned long colour = img->red_mask | img->green_mask | img->blue_mask;
    bool lit = false;
    for (int row = 0; row < height && !lit; ++row)
        for (int col = 0; col < width && !lit; ++col)
            lit = (XGetPixel(img, col, row) & colour) != 0;
    XDestroyImage(img);
    return lit;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lit") == 0) {
            want_lit = true;
        } else {
            std::fputs("usage: r47window_watch [--lit]\n", stderr);
            return 2;
        }
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        std::fputs("r47window_watch: cannot open the display\n", stderr);
        return 1;
    }
    int damage_event = 0, damage_error = 0;
    if (!XDamageQueryExtension(dpy, &damage_event, &damage_error)) {
        std::fputs("r47window_watch: the X server has no damage extension\n", stderr);
        return 1;
    }
    XSetErrorHandler(ignore_error);
    Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    Window root_back = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy, root, &root_back, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) watch(dpy, children[i]);
        if (children) XFree(children);
    }
    XSync(dpy, False);
    std::printf("ready %.6f\n", now_s());
    std::fflush(stdout);

    pollfd p{ConnectionNumber(dpy), POLLIN, 0};
    for (;;) {
        if (XPending(dpy) == 0 && poll(&p, 1, -1) < 0) continue;
        // One moment for what one wake-up brought: the events were all there when it came.
        double t = now_s();
        while (XPending(dpy) > 0) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == CreateNotify && e.xcreatewindow.parent == root) {
                std::printf("window %.6f 0x%lx\n", t, e.xcreatewindow.window);
                watch(dpy, e.xcreatewindow.window);
            } else if (e.type == KeyPress || e.type == KeyRelease) {
                std::printf("key %.6f 0x%lx %s %u\n", t, e.xkey.window,
                            e.type == KeyPress ? "press" : "release", e.xkey.keycode);
            } else if (e.type == damage_event + XDamageNotify) {
                auto& d = reinterpret_cast<XDamageNotifyEvent&>(e);
                std::printf("damage %.6f 0x%lx %d %d %d %d\n", t, d.drawable, d.area.x, d.area.y,
                            d.area.width, d.area.height);
                // Raw rectangles report every drawing anyway; emptying the region keeps the
                // server from adding up a region nobody reads.
                XDamageSubtract(dpy, d.damage, None, None);
                Watched* w = find(d.drawable);
                if (want_lit && w != nullptr && !w->lit &&
                    shows_something(dpy, w->window, d.area.x, d.area.y, d.area.width,
                                    d.area.height)) {
                    w->lit = true;
                    std::printf("lit %.6f 0x%lx\n", t, w->window);
                }
            }
        }
        std::fflush(stdout);
    }
}
