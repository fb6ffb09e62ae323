// Watchers on the host's side: the live view and the plant publisher (and whatever a plant asks
// for next) look at what the terminal shows without ever touching it. They run on the main
// thread only for as long as it takes to copy what they need; anything that talks to the network
// does so on the watcher's own thread, with a bounded queue, so the main loop never waits for one.
//
// A watcher reads, never writes: after a pass it may read the program's state image and the
// message line's result, after a present the page as the window showed it. Nothing from a
// watcher reaches the program's input.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace r47::host {

// A rectangle of the 640 x 480 page in page pixels, half-open: [x0, x1) x [y0, y1).
struct PageRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The page as the window has just presented it: width x height pixels 0x00RRGGBB, row after
// row, and the rectangles that changed since the previous present (the whole page after a
// mode change, an expose or a palette change).
struct PageView {
    const std::uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    const PageRect* changed = nullptr;
    int changed_count = 0;
};

class Watcher {
  public:
    virtual ~Watcher() = default;
    // On the main thread, whenever the machine is about to wait: the passes that ran since the
    // last wait have applied their frames (two frames applied without a wait between them show
    // only the second here, as they do in the window); their picture is drawn before a wait in
    // which the host sleeps. The program's state may be read here, never written. Must return
    // at once.
    virtual void pass_done() {}
    // The window presented the page. Copy what is needed; the view is gone on return.
    virtual void page_presented(const PageView& /*page*/) {}
    // The terminal ends in order (Esc, a quit signal, the window closed, the display gone):
    // say goodbye and let the thread go. Not called when the process is killed.
    virtual void stop() {}
};

// The host's watchers, called in the order they were added.
class Watchers {
  public:
    void add(std::unique_ptr<Watcher> w) { list_.push_back(std::move(w)); }
    bool empty() const { return list_.empty(); }
    void pass_done() {
        for (auto& w : list_) w->pass_done();
    }
    void page_presented(const PageView& page) {
        for (auto& w : list_) w->page_presented(page);
    }
    void stop() {
        for (auto& w : list_) w->stop();
    }

  private:
    std::vector<std::unique_ptr<Watcher>> list_;
};

}  // namespace r47::host
