#include "host/window/page_scaler.h"

#include <algorithm>
#include <cstring>

#include "gfx/panel_geometry.h"

namespace r47::host {

namespace {

// Edges of count blocks spread over size pixels from start: block i covers
// [start + i * size / count, start + (i + 1) * size / count), so no two differ by more than one.
std::vector<int> edges(int start, int size, int count) {
    std::vector<int> e(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i <= count; ++i)
        e[static_cast<std::size_t>(i)] =
            start + static_cast<int>(static_cast<std::int64_t>(i) * size / count);
    return e;
}

int bits_in(std::uint32_t mask) {
    return __builtin_popcount(mask);
}
int shift_of(std::uint32_t mask) {
    return mask == 0 ? 0 : __builtin_ctz(mask);
}

// An 8-bit level widened or narrowed to bits, rounding to the nearest level.
std::uint32_t level(std::uint32_t v8, int bits) {
    if (bits <= 0) return 0;
    std::uint32_t max = (1u << bits) - 1;
    return (v8 * max + 127) / 255;
}

}  // namespace

int PageLayout::fitting_scale(int w, int h) {
    return std::max(1, std::min(w / page_w, h / page_h));
}

PageLayout PageLayout::whole(int window_w, int window_h, int scale) {
    PageLayout l;
    l.window_w_ = window_w;
    l.window_h_ = window_h;
    l.whole_scale_ = std::max(1, scale);
    int w = page_w * l.whole_scale_, h = page_h * l.whole_scale_;
    l.x_ = edges(std::max(0, (window_w - w) / 2), w, page_w);
    l.y_ = edges(std::max(0, (window_h - h) / 2), h, page_h);
    return l;
}

PageLayout PageLayout::fit(int window_w, int window_h) {
    // 4:3 exactly: the page's size on the screen is a whole multiple of 4 x 3.
    int unit = std::max(1, std::min(window_w / 4, window_h / 3));
    int w = unit * 4, h = unit * 3;
    // Never smaller than the page itself: a page pixel must not vanish between two others.
    if (w <= page_w) return whole(window_w, window_h, 1);
    if (w % page_w == 0) return whole(window_w, window_h, w / page_w);
    PageLayout l;
    l.window_w_ = window_w;
    l.window_h_ = window_h;
    l.whole_scale_ = 0;
    l.x_ = edges(std::max(0, (window_w - w) / 2), w, page_w);
    l.y_ = edges(std::max(0, (window_h - h) / 2), h, page_h);
    return l;
}

PageLayout PageLayout::panel(int window_w, int window_h) {
    constexpr const gfx::panel_geometry::Box& band = gfx::panel_geometry::band;
    static_assert(band.x == 0 && band.w == page_w);
    PageLayout l;
    l.window_w_ = window_w;
    l.window_h_ = window_h;
    int scale = std::min(window_w / page_w, window_h / band.h);
    int w = page_w * scale, h = band.h * scale;
    l.whole_scale_ = scale;
    if (scale < 2) {
        // The band's own proportions, 640 x 272 = 40 x 17, in a whole multiple of them.
        constexpr int across = 40, down = 17;
        static_assert(page_w * down == band.h * across);
        int unit = std::min(window_w / across, window_h / down);
        w = unit * across;
        h = unit * down;
        l.whole_scale_ = 0;
        if (w <= page_w) {
            w = page_w;
            h = band.h;
            l.whole_scale_ = 1;
        }
    }
    l.x_ = edges(std::max(0, (window_w - w) / 2), w, page_w);
    // The band's rows spread over h; every row above it ends where the band begins, every row
    // below it begins where the band ends.
    std::vector<int> rows = edges(std::max(0, (window_h - h) / 2), h, band.h);
    l.y_.resize(static_cast<std::size_t>(page_h) + 1);
    for (int i = 0; i <= page_h; ++i)
        l.y_[static_cast<std::size_t>(i)] =
            rows[static_cast<std::size_t>(std::clamp(i - band.y, 0, band.h))];
    return l;
}

int PageLayout::back(const std::vector<int>& e, int count, int at) {
    if (at < e[0]) return -1;
    if (at >= e[static_cast<std::size_t>(count)]) return count;
    // The block whose edges hold at: the first edge past it, less one.
    auto past = std::upper_bound(e.begin(), e.end(), at);
    return static_cast<int>(past - e.begin()) - 1;
}

WindowRect PageLayout::to_window(const PageRect& r) const {
    auto at = [](const std::vector<int>& e, int i, int limit) {
        return std::clamp(e[static_cast<std::size_t>(std::clamp(i, 0, limit))], 0, INT32_MAX);
    };
    WindowRect w{at(x_, r.x0, page_w), at(y_, r.y0, page_h), at(x_, r.x1, page_w),
                 at(y_, r.y1, page_h)};
    w.x1 = std::min(w.x1, window_w_);
    w.y1 = std::min(w.y1, window_h_);
    w.x0 = std::min(w.x0, w.x1);
    w.y0 = std::min(w.y0, w.y1);
    return w;
}

void PageScaler::set_format(const PixelFormat& format) {
    format_ = format;
    last_valid_ = false;
    direct_ = format.bytes_per_pixel == 4 && format.r_mask == 0x00FF0000 &&
              format.g_mask == 0x0000FF00 && format.b_mask == 0x000000FF;
    for (std::uint32_t v = 0; v < 256; ++v) {
        r_[v] = level(v, bits_in(format.r_mask)) << shift_of(format.r_mask);
        g_[v] = level(v, bits_in(format.g_mask)) << shift_of(format.g_mask);
        b_[v] = level(v, bits_in(format.b_mask)) << shift_of(format.b_mask);
    }
}

std::uint32_t PageScaler::pack(std::uint32_t rgb) {
    // The page has 16 colours and long runs of each: the last one is kept.
    if (last_valid_ && rgb == last_rgb_) return last_value_;
    std::uint32_t v = r_[(rgb >> 16) & 0xFF] | g_[(rgb >> 8) & 0xFF] | b_[rgb & 0xFF];
    last_rgb_ = rgb;
    last_value_ = v;
    last_valid_ = true;
    return v;
}

void PageScaler::store(std::uint8_t* at, std::uint32_t value) const {
    // Pixels are in the machine's byte order, as the window system's images on this host are.
    switch (format_.bytes_per_pixel) {
        case 1:
            *at = static_cast<std::uint8_t>(value);
            break;
        case 2: {
            auto v = static_cast<std::uint16_t>(value);
            std::memcpy(at, &v, 2);
            break;
        }
        case 3:
            at[0] = static_cast<std::uint8_t>(value);
            at[1] = static_cast<std::uint8_t>(value >> 8);
            at[2] = static_cast<std::uint8_t>(value >> 16);
            break;
        default:
            std::memcpy(at, &value, 4);
            break;
    }
}

std::uint64_t PageScaler::draw(const PageLayout& layout, const std::uint32_t* page,
                               const PageRect* rects, int count, bool whole, std::uint8_t* pixels,
                               int pitch, std::vector<WindowRect>& out) {
    out.clear();
    const int bpp = format_.bytes_per_pixel;
    PageRect all{0, 0, PageLayout::page_w, PageLayout::page_h};
    if (whole) {
        std::uint32_t black = pack(0);
        for (int y = 0; y < layout.window_h(); ++y) {
            std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
            for (int x = 0; x < layout.window_w(); ++x) store(row + x * bpp, black);
        }
        rects = &all;
        count = 1;
    }
    std::uint64_t drawn = 0;
    for (int i = 0; i < count; ++i) {
        PageRect r = rects[i];
        r.x0 = std::clamp(r.x0, 0, PageLayout::page_w);
        r.x1 = std::clamp(r.x1, r.x0, PageLayout::page_w);
        r.y0 = std::clamp(r.y0, 0, PageLayout::page_h);
        r.y1 = std::clamp(r.y1, r.y0, PageLayout::page_h);
        WindowRect w = layout.to_window(r);
        if (w.empty()) continue;
        drawn += static_cast<std::uint64_t>(r.x1 - r.x0) * static_cast<std::uint64_t>(r.y1 - r.y0);
        row_.resize(static_cast<std::size_t>(w.width()) + 1);
        auto* row = reinterpret_cast<std::uint8_t*>(row_.data());
        const int ww = layout.window_w(), wh = layout.window_h();
        for (int py = r.y0; py < r.y1; ++py) {
            int top = std::min(layout.y_edge(py), wh), bottom = std::min(layout.y_edge(py + 1), wh);
            if (top >= bottom) continue;
            // One page row widened (and converted) once, then copied to every window row it
            // covers.
            const std::uint32_t* src = page + static_cast<std::ptrdiff_t>(py) * PageLayout::page_w;
            if (direct_ && layout.whole_scale() == 1) {
                // Scale 1 in the page's own format: the row as it is.
                int n = std::min(r.x1, r.x0 + (ww - w.x0)) - r.x0;
                if (n > 0)
                    std::memcpy(pixels + static_cast<std::ptrdiff_t>(top) * pitch + w.x0 * 4,
                                src + r.x0, static_cast<std::size_t>(n) * 4);
                continue;
            }
            std::uint8_t* o = row;
            int left = std::min(layout.x_edge(r.x0), ww);
            for (int px = r.x0; px < r.x1; ++px) {
                int right = std::min(layout.x_edge(px + 1), ww);
                int n = right - left;
                left = right;
                if (n <= 0) continue;
                if (direct_) {
                    std::uint32_t v = src[px] & 0x00FFFFFF;
                    for (int k = 0; k < n; ++k) std::memcpy(o + 4 * k, &v, 4);
                } else {
                    std::uint32_t v = pack(src[px] & 0x00FFFFFF);
                    for (int k = 0; k < n; ++k) store(o + k * bpp, v);
                }
                o += n * bpp;
            }
            auto bytes = static_cast<std::size_t>(o - row);
            for (int y = top; y < bottom; ++y)
                std::memcpy(pixels + static_cast<std::ptrdiff_t>(y) * pitch + w.x0 * bpp, row,
                            bytes);
        }
        out.push_back(w);
    }
    if (whole) out.assign(1, WindowRect{0, 0, layout.window_w(), layout.window_h()});
    return drawn;
}

}  // namespace r47::host
