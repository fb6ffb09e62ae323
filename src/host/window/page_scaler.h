// Where the 640 x 480 page sits in a window and how its pixels become the window's: every page
// pixel becomes one whole block of window pixels, the blocks of a row (and of a column) differing
// in size by at most one, so a picture scaled by 1.6 or 2.25 stays as sharp as one scaled by 2.
// The same table maps a pointer or a finger back to the page pixel under it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/watcher.h"

namespace r47::host {

// A rectangle of window pixels, half-open.
struct WindowRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

class PageLayout {
  public:
    static constexpr int page_w = 640;
    static constexpr int page_h = 480;

    // The page at a whole scale, centred; a window smaller than that cuts it at the right and
    // bottom.
    static PageLayout whole(int window_w, int window_h, int scale);
    // The page as large as the window allows at 4:3, centred, black around it; at scale 1 in
    // a window smaller than the page.
    static PageLayout fit(int window_w, int window_h);
    // Only the band of rows the program ever draws in (gfx/panel_geometry.h), centred: at the
    // largest whole scale from 2 up that fits the window, or, where 2 does not fit, as large as
    // the window allows at the band's proportions (never below scale 1). The rows above and
    // below the band take no window pixels.
    static PageLayout panel(int window_w, int window_h);
    // The largest whole scale at which the page fits into w x h (at least 1).
    static int fitting_scale(int w, int h);

    int window_w() const { return window_w_; }
    int window_h() const { return window_h_; }
    // The page's rectangle in the window (may reach past a window too small for it).
    WindowRect page() const { return {x_[0], y_[0], x_[page_w], y_[page_h]}; }
    // The whole scale, or 0 for a scale that is not a whole number.
    int whole_scale() const { return whole_scale_; }
    // The scale in hundredths (225 for 2.25), for reports.
    int scale_percent() const { return (x_[page_w] - x_[0]) * 100 / page_w; }

    // The window pixels of a page rectangle, clipped to the window.
    WindowRect to_window(const PageRect& r) const;
    // A window position to the page pixel under it: -1 left of (above) the page, page_w
    // (page_h) right of (below) it.
    int page_x(int window_x) const { return back(x_, page_w, window_x); }
    int page_y(int window_y) const { return back(y_, page_h, window_y); }
    // The window column (row) where page column (row) i begins, i up to page_w (page_h).
    int x_edge(int i) const { return x_[static_cast<std::size_t>(i)]; }
    int y_edge(int i) const { return y_[static_cast<std::size_t>(i)]; }

  private:
    static int back(const std::vector<int>& edges, int count, int at);
    void clip_and_finish();

    int window_w_ = 0, window_h_ = 0;
    int whole_scale_ = 1;
    // Window position of each page column's (row's) left (top) edge, and one past the last.
    std::vector<int> x_, y_;
};

// How a window's pixels are laid out: from 8 to 32 bits a pixel, the colour given by masks.
struct PixelFormat {
    int bytes_per_pixel = 4;
    std::uint32_t r_mask = 0x00FF0000, g_mask = 0x0000FF00, b_mask = 0x000000FF;
};

// Writes the page's pixels (0x00RRGGBB) into a window's pixel memory through a layout.
class PageScaler {
  public:
    void set_format(const PixelFormat& format);
    // Draws the page rectangles r into the window memory at pixels (pitch bytes a row), and the
    // window rectangles they became into out; black around the page when whole is set (every
    // rectangle then is the whole window). Returns the number of page pixels drawn.
    std::uint64_t draw(const PageLayout& layout, const std::uint32_t* page, const PageRect* r,
                       int count, bool whole, std::uint8_t* pixels, int pitch,
                       std::vector<WindowRect>& out);

  private:
    std::uint32_t pack(std::uint32_t rgb);
    void store(std::uint8_t* at, std::uint32_t value) const;

    PixelFormat format_;
    bool direct_ = true;  // the page's own 0x00RRGGBB in 32 bits
    // Per channel, the bits of the window pixel for each 8-bit level.
    std::uint32_t r_[256] = {}, g_[256] = {}, b_[256] = {};
    std::uint32_t last_rgb_ = 0, last_value_ = 0;
    bool last_valid_ = false;
    std::vector<std::uint32_t> row_;  // one page row, widened and packed
};

}  // namespace r47::host
