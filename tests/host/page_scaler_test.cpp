// The page's way into a window of any size and pixel format.
#include "host/window/page_scaler.h"

#include <gtest/gtest.h>

#include <cstring>

namespace r47::host {
namespace {

struct Screen {
    int w, h;
    int page_w, page_h;  // the page's size on it at the fit scale
    int whole;           // its whole scale, 0 where it is not a whole number
};

// Panel PCs and desktops as they come.
const Screen screens[] = {
    {640, 480, 640, 480, 1},   {1024, 768, 1024, 768, 0},   {1280, 800, 1064, 798, 0},
    {1366, 768, 1024, 768, 0}, {1920, 1080, 1440, 1080, 0}, {1280, 960, 1280, 960, 2},
    {800, 600, 800, 600, 0},   {3840, 2160, 2880, 2160, 0}, {600, 400, 640, 480, 1},
};

TEST(PageLayout, FitIsCentredAtFourToThreeWithBlocksThatDifferByAtMostOne) {
    for (const Screen& s : screens) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        PageLayout l = PageLayout::fit(s.w, s.h);
        WindowRect p = l.page();
        EXPECT_EQ(p.width(), s.page_w);
        EXPECT_EQ(p.height(), s.page_h);
        EXPECT_EQ(p.width() * 3, p.height() * 4);
        EXPECT_EQ(p.x0, std::max(0, (s.w - s.page_w) / 2));
        EXPECT_EQ(p.y0, std::max(0, (s.h - s.page_h) / 2));
        EXPECT_EQ(l.whole_scale(), s.whole);
        auto spread = [](auto edge, int count) {
            int lo = 1 << 30, hi = 0;
            for (int i = 0; i < count; ++i) {
                lo = std::min(lo, edge(i + 1) - edge(i));
                hi = std::max(hi, edge(i + 1) - edge(i));
            }
            return hi - lo;
        };
        EXPECT_LE(spread([&](int i) { return l.x_edge(i); }, 640), 1);
        EXPECT_LE(spread([&](int i) { return l.y_edge(i); }, 480), 1);
    }
}

// The panel's band alone (page rows 104 to 375): whole scales from 2 up where they fit, the
// band's proportions where they do not, the rows above and below it nowhere.
TEST(PageLayout, PanelShowsTheBandAloneAtTheLargestScaleThatFits) {
    const Screen bands[] = {
        {1280, 800, 1280, 544, 2},   {1920, 1080, 1920, 816, 3}, {1366, 768, 1280, 544, 2},
        {3840, 2160, 3840, 1632, 6}, {1024, 768, 1000, 425, 0},  {800, 600, 800, 340, 0},
        {640, 480, 640, 272, 1},     {600, 400, 640, 272, 1},
    };
    for (const Screen& s : bands) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        PageLayout l = PageLayout::panel(s.w, s.h);
        WindowRect p = l.page();
        EXPECT_EQ(p.width(), s.page_w);
        EXPECT_EQ(p.height(), s.page_h);
        EXPECT_EQ(p.x0, std::max(0, (s.w - s.page_w) / 2));
        EXPECT_EQ(p.y0, std::max(0, (s.h - s.page_h) / 2));
        EXPECT_EQ(l.whole_scale(), s.whole);
        EXPECT_EQ(l.y_edge(0), l.y_edge(104)) << "rows above the band take no pixels";
        EXPECT_EQ(l.y_edge(376), l.y_edge(480)) << "rows below the band take no pixels";
        for (int i = 104; i < 376; ++i) {
            int rows = l.y_edge(i + 1) - l.y_edge(i);
            if (s.whole > 0) {
                ASSERT_EQ(rows, s.whole) << i;
            }
            ASSERT_EQ(l.page_y(l.y_edge(i)), i);
            ASSERT_EQ(l.page_y(l.y_edge(i + 1) - 1), i);
        }
        if (p.y0 > 0) {
            EXPECT_EQ(l.page_y(p.y0 - 1), -1);
        }
        if (p.y1 < s.h) {
            EXPECT_EQ(l.page_y(p.y1), 480);
        }
        // Nothing of the rows outside the band reaches the window.
        EXPECT_TRUE(l.to_window(PageRect{0, 0, 640, 104}).empty());
        EXPECT_TRUE(l.to_window(PageRect{0, 376, 640, 480}).empty());
    }
}

TEST(PageLayout, PointerMapsBackThroughTheSameTable) {
    for (const Screen& s : screens) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        PageLayout l = PageLayout::fit(s.w, s.h);
        for (int i = 0; i < 640; ++i) {
            ASSERT_EQ(l.page_x(l.x_edge(i)), i);
            ASSERT_EQ(l.page_x(l.x_edge(i + 1) - 1), i);
        }
        for (int i = 0; i < 480; ++i) {
            ASSERT_EQ(l.page_y(l.y_edge(i)), i);
            ASSERT_EQ(l.page_y(l.y_edge(i + 1) - 1), i);
        }
        // The black border around the page is outside it on every side.
        EXPECT_EQ(l.page_x(l.page().x0 - 1), -1);
        EXPECT_EQ(l.page_x(l.page().x1), 640);
        EXPECT_EQ(l.page_y(l.page().y1), 480);
    }
}

TEST(PageLayout, WholeScaleIsCentredAndCutWhereTheWindowIsSmaller) {
    PageLayout l = PageLayout::whole(1400, 1100, 2);
    EXPECT_EQ(l.page().x0, 60);
    EXPECT_EQ(l.page().y0, 70);
    EXPECT_EQ(l.page_x(60 + 390 * 2 + 1), 390);
    EXPECT_EQ(PageLayout::fitting_scale(1400, 1100), 2);
    EXPECT_EQ(PageLayout::fitting_scale(1024, 768), 1);
    EXPECT_EQ(PageLayout::fitting_scale(300, 200), 1);
    PageLayout small = PageLayout::whole(500, 400, 1);
    WindowRect r = small.to_window({600, 400, 640, 480});
    EXPECT_TRUE(r.empty());  // past the window's edge: nothing to send
}

struct Format {
    const char* name;
    PixelFormat format;
    std::uint32_t red, white, grey;  // the pixels of 0xFF0000, 0xFFFFFF, 0x808080
};

const Format formats[] = {
    {"RGB888", {4, 0xFF0000, 0x00FF00, 0x0000FF}, 0xFF0000, 0xFFFFFF, 0x808080},
    {"RGB565", {2, 0xF800, 0x07E0, 0x001F}, 0xF800, 0xFFFF, 0x8410},
    {"RGB555", {2, 0x7C00, 0x03E0, 0x001F}, 0x7C00, 0x7FFF, 0x4210},
    {"2101010", {4, 0x3FF00000, 0x000FFC00, 0x000003FF}, 0x3FF00000, 0x3FFFFFFF, 0x20280A02},
    {"332", {1, 0xE0, 0x1C, 0x03}, 0xE0, 0xFF, 0x92},
    {"BGR24", {3, 0x0000FF, 0x00FF00, 0xFF0000}, 0x0000FF, 0xFFFFFF, 0x808080},
};

std::uint32_t pixel_at(const std::vector<std::uint8_t>& mem, int pitch, int bpp, int x, int y) {
    std::uint32_t v = 0;
    std::memcpy(&v, mem.data() + static_cast<std::ptrdiff_t>(y) * pitch + x * bpp,
                static_cast<std::size_t>(bpp));
    return v;
}

TEST(PageScaler, ConvertsIntoEveryFormatAndTouchesOnlyTheChangedRectangle) {
    std::vector<std::uint32_t> page(640 * 480, 0x808080);
    page[10 * 640 + 20] = 0xFF0000;
    page[10 * 640 + 21] = 0xFFFFFF;
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        PageLayout l = PageLayout::fit(1024, 768);  // 1.6: blocks of 1 and 2 pixels
        int bpp = f.format.bytes_per_pixel;
        int pitch = 1024 * bpp + 8;
        std::vector<std::uint8_t> mem(static_cast<std::size_t>(pitch) * 768, 0xAA);
        PageScaler s;
        s.set_format(f.format);
        std::vector<WindowRect> sent;
        PageRect changed{20, 10, 22, 11};
        EXPECT_EQ(s.draw(l, page.data(), &changed, 1, false, mem.data(), pitch, sent), 2u);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].x0, l.x_edge(20));
        EXPECT_EQ(sent[0].x1, l.x_edge(22));
        EXPECT_EQ(pixel_at(mem, pitch, bpp, l.x_edge(20), l.y_edge(10)), f.red);
        EXPECT_EQ(pixel_at(mem, pitch, bpp, l.x_edge(22) - 1, l.y_edge(11) - 1), f.white);
        // Outside the rectangle nothing was written.
        EXPECT_EQ(mem[static_cast<std::size_t>(l.y_edge(12)) * pitch + l.x_edge(20) * bpp], 0xAA);

        EXPECT_EQ(s.draw(l, page.data(), nullptr, 0, true, mem.data(), pitch, sent), 640u * 480);
        EXPECT_EQ(pixel_at(mem, pitch, bpp, 512, 700), f.grey);
        EXPECT_EQ(pixel_at(mem, pitch, bpp, 1023, 767), f.grey);
    }
}

}  // namespace
}  // namespace r47::host
