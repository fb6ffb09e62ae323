#include "gfx/primitives.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "gfx/display_mode.h"
#include "gfx/panel.h"
#include "gfx_fixture.h"

namespace r47::test {

namespace {

class Primitives : public Powered {
  protected:
    void SetUp() override {
        Powered::SetUp();
        ASSERT_EQ(gfx::set_display_mode(gfx::panel_palette), 0);
        // A ground of colour 5 (0101), so pixels drawn in 10 (1010) differ in every plane and a
        // byte written without its latch read loses its neighbours.
        gfx::clear_canvas(5);
    }
};

// Every canvas pixel is `colour` where `inside` holds and still 5 elsewhere (rows 0-239 and the
// hidden half of each canvas row, which nothing may touch).
void expect_canvas(const std::function<bool(int, int)>& inside, std::uint8_t colour) {
    int wrong = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 640; ++x) {
            // The hidden right half of each canvas row stays as the mode set left it.
            std::uint8_t want = x >= 320 ? 0 : inside(x, y) ? colour : 5;
            if (canvas_colour(x, y) != want && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(canvas_colour(x, y))
                              << ", want " << int(want);
        }
    EXPECT_EQ(wrong, 0);
}

std::uint8_t plane0(std::uint16_t address) {
    return static_cast<std::uint8_t>(platform::vga().planes_at(address));
}

}  // namespace

TEST(EdgeMasks, CoverThePixelsFromTheStartToTheByteEnd) {
    struct Row {
        int c, s;
        std::uint8_t mask, pixels;
    };
    const Row rows[] = {{1, 0, 0x80, 1}, {2, 7, 0x01, 1}, {8, 3, 0x1F, 5}, {3, 5, 0x07, 3},
                        {8, 0, 0xFF, 8}, {4, 2, 0x3C, 4}, {7, 1, 0x7F, 7}, {5, 6, 0x03, 2}};
    for (const Row& r : rows) {
        EXPECT_EQ(gfx::edge_masks[r.c - 1][r.s].mask, r.mask) << r.c << "," << r.s;
        EXPECT_EQ(gfx::edge_masks[r.c - 1][r.s].pixels, r.pixels) << r.c << "," << r.s;
    }
}

struct HRun {
    int x1, x2, y;
};

void PrintTo(const HRun& r, std::ostream* os) {
    *os << "x " << r.x1 << " to " << r.x2 << ", row " << r.y;
}

class HorizontalRun : public Primitives, public ::testing::WithParamInterface<HRun> {};

TEST_P(HorizontalRun, SetsExactlyTheRunWhateverTheRegistersHeld) {
    const HRun r = GetParam();
    scramble_registers();
    gfx::draw_hline(static_cast<std::int16_t>(r.x1), static_cast<std::int16_t>(r.x2),
                    static_cast<std::uint8_t>(r.y), 10);
    int lo = std::min(r.x1, r.x2), hi = std::max(r.x1, r.x2);
    expect_canvas([&](int x, int y) { return y == r.y && x >= lo && x <= hi; }, 10);
}

INSTANTIATE_TEST_SUITE_P(Runs, HorizontalRun,
                         ::testing::Values(HRun{5, 5, 0}, HRun{9, 2, 7}, HRun{2, 9, 7},
                                           HRun{8, 15, 30}, HRun{3, 10, 31}, HRun{0, 319, 239},
                                           HRun{317, 319, 1}, HRun{7, 8, 100}, HRun{1, 6, 2},
                                           HRun{12, 44, 200}),
                         [](const auto& info) {
                             const HRun& r = info.param;
                             return "x" + std::to_string(r.x1) + "_to_" + std::to_string(r.x2) +
                                    "_row" + std::to_string(r.y);
                         });

TEST_F(Primitives, RunsChangeTheBytesTheirMasksName) {
    // With a black ground the changed pixels are exactly the masks.
    struct Masks {
        std::function<void()> draw;
        std::vector<std::uint8_t> bytes;  // plane 0 of canvas row 0, byte columns 0 onwards
    };
    const Masks masks[] = {
        {[] { gfx::draw_hline(8, 15, 0, 15); }, {0x00, 0xFF, 0x00}},
        {[] { gfx::draw_hline(3, 10, 0, 15); }, {0x1F, 0xE0, 0x00}},
        {[] { gfx::fill_box(3, 0, 20, 0, 15); }, {0x1F, 0xFF, 0xF8, 0x00}},
        {[] { gfx::fill_box(20, 0, 3, 0, 15); }, {0x1F, 0xFF, 0xF8, 0x00}},
    };
    for (const Masks& m : masks) {
        gfx::clear_canvas(0);
        m.draw();
        for (std::size_t i = 0; i < m.bytes.size(); ++i)
            EXPECT_EQ(plane0(static_cast<std::uint16_t>(40000 + i)), m.bytes[i]) << "byte " << i;
        EXPECT_EQ(plane0(40080), 0x00);  // row 1 untouched
    }
}

struct Box {
    int x1, y1, x2, y2;
};

void PrintTo(const Box& b, std::ostream* os) {
    *os << "(" << b.x1 << ", " << b.y1 << ") to (" << b.x2 << ", " << b.y2 << ")";
}

class FilledBox : public Primitives, public ::testing::WithParamInterface<Box> {};

TEST_P(FilledBox, FillsBothCornersIncludedInEitherOrder) {
    const Box b = GetParam();
    scramble_registers();
    gfx::fill_box(static_cast<std::int16_t>(b.x1), static_cast<std::uint8_t>(b.y1),
                  static_cast<std::int16_t>(b.x2), static_cast<std::uint8_t>(b.y2), 10);
    expect_canvas(
        [&](int x, int y) {
            return x >= std::min(b.x1, b.x2) && x <= std::max(b.x1, b.x2) &&
                   y >= std::min(b.y1, b.y2) && y <= std::max(b.y1, b.y2);
        },
        10);
}

INSTANTIATE_TEST_SUITE_P(Boxes, FilledBox,
                         ::testing::Values(Box{3, 0, 20, 0}, Box{20, 9, 3, 4}, Box{17, 5, 17, 60},
                                           Box{0, 0, 319, 239}, Box{9, 10, 14, 12},
                                           Box{300, 239, 8, 200}, Box{6, 1, 9, 1}),
                         [](const auto& info) {
                             const Box& b = info.param;
                             return "x" + std::to_string(b.x1) + "_y" + std::to_string(b.y1) +
                                    "_to_x" + std::to_string(b.x2) + "_y" + std::to_string(b.y2);
                         });

TEST_F(Primitives, VerticalLinesAndDotsFollowTheRowParity) {
    struct Case {
        int x, y1, y2, phase;  // phase -1: a solid line
        std::vector<int> rows;
    };
    const Case cases[] = {
        {4, 10, 13, 1, {10, 12}},       {4, 10, 13, 0, {11, 13}},
        {4, 13, 10, 1, {10, 12}},       {4, 13, 10, 0, {11, 13}},
        {319, 11, 11, 1, {}},           {319, 11, 11, 0, {11}},
        {0, 5, 9, -1, {5, 6, 7, 8, 9}}, {77, 9, 5, -1, {5, 6, 7, 8, 9}},
        {160, 239, 239, -1, {239}},
    };
    for (const Case& c : cases) {
        gfx::clear_canvas(5);
        scramble_registers();
        auto x = static_cast<std::int16_t>(c.x);
        auto y1 = static_cast<std::uint8_t>(c.y1), y2 = static_cast<std::uint8_t>(c.y2);
        if (c.phase < 0)
            gfx::draw_vline(x, y1, y2, 10);
        else
            gfx::draw_dotted_vline(x, y1, y2, 10, static_cast<std::uint8_t>(c.phase));
        SCOPED_TRACE(::testing::Message()
                     << "x " << c.x << " rows " << c.y1 << "-" << c.y2 << " phase " << c.phase);
        expect_canvas(
            [&](int px, int py) {
                return px == c.x && std::find(c.rows.begin(), c.rows.end(), py) != c.rows.end();
            },
            10);
    }
}

TEST_F(Primitives, PutPixelSetsOnePixel) {
    const std::pair<int, int> points[] = {{0, 0}, {7, 0}, {8, 239}, {319, 239}, {123, 45}};
    for (const auto& point : points) {
        const int px = point.first, py = point.second;
        gfx::clear_canvas(5);
        scramble_registers();
        gfx::put_pixel(static_cast<std::int16_t>(px), static_cast<std::uint8_t>(py), 10);
        expect_canvas([&](int x, int y) { return x == px && y == py; }, 10);
    }
}

TEST_F(Primitives, CellWritesReplaceAllEightPixelsAndReadBack) {
    const std::pair<std::uint16_t, gfx::PlaneCell> cells[] = {
        {40000, 0x000000FFu}, {41234, 0xFFFFFF00u}, {100, 0x12345678u},
        {38399, 0x80402010u}, {0, 0x00000000u},     {65533, 0xFFFFFFFFu},
    };
    for (auto [address, cell] : cells) {
        // Neighbours and the target start with another picture in every plane.
        for (int d = -1; d <= 1; ++d)
            gfx::write_cell_planes(static_cast<std::uint16_t>(address + d), 0xA5C3965Au);
        scramble_registers();
        gfx::write_cell_planes(address, cell);
        EXPECT_EQ(platform::vga().planes_at(address), cell) << address;
        scramble_registers();
        EXPECT_EQ(gfx::read_cell_planes(address), cell) << address;
        if (address > 0) {
            EXPECT_EQ(platform::vga().planes_at(address - 1), 0xA5C3965Au);
        }
        EXPECT_EQ(platform::vga().planes_at(static_cast<std::uint16_t>(address + 1)), 0xA5C3965Au);
    }
    // 0x000000FF is colour 1 in all eight pixels, whatever was there.
    gfx::write_cell_planes(40000, 0xFFFFFFFFu);
    gfx::write_cell_planes(40000, 0x000000FFu);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(canvas_colour(x, 0), 1);
}

TEST_F(Primitives, ScreenPixelIsTheColourNumber) {
    for (int c = 0; c < 16; ++c) {
        int x = 37 * c + 5, y = 3 * c + 400;
        std::uint32_t bit = 0x01010101u << (7 - x % 8);
        gfx::write_cell_planes(static_cast<std::uint16_t>(80 * y + x / 8),
                               (solid_cell(static_cast<std::uint8_t>(15 - c)) & ~bit) |
                                   (solid_cell(static_cast<std::uint8_t>(c)) & bit));
        scramble_registers();
        EXPECT_EQ(gfx::get_screen_pixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)),
                  c);
        EXPECT_EQ(
            gfx::get_screen_pixel(static_cast<std::int16_t>(x ^ 1), static_cast<std::int16_t>(y)),
            15 - c);
    }
}

}  // namespace r47::test
