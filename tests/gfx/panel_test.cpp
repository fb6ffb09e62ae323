#include "gfx/panel.h"

#include <array>
#include <vector>

#include "gfx/pictures.h"
#include "gfx_fixture.h"

namespace r47::test {

namespace {

// The bezel band as the operator sees it before the first indicator update.
std::uint8_t bezel_colour(int x, int y) {
    auto in = [&](int x1, int y1, int x2, int y2) {
        return x >= x1 && x <= x2 && y >= y1 && y <= y2;
    };
    if (y < 104 || y > 375) return 0;
    if (in(16, 120, 335, 359)) return 0;  // the window, black until the first copy
    if (in(12, 116, 339, 363)) return 0;  // inner frame
    if (in(8, 112, 343, 367)) return 2;   // outer frame
    for (int bar = 0; bar < 4; ++bar)
        if (in(348, 140 + 60 * bar, 363, 159 + 60 * bar)) return 1;
    return 14;
}

bool in_dial(int x, int y) {
    return x >= 448 && x <= 607 && y >= 181 && y <= 316;
}

std::uint8_t picture_colour(const gfx::PlaneCell* cells, int width, int x, int y) {
    gfx::PlaneCell cell = cells[y * (width / 8) + x / 8];
    unsigned bit = 7u - static_cast<unsigned>(x % 8);
    std::uint8_t c = 0;
    for (int k = 0; k < 4; ++k)
        c = static_cast<std::uint8_t>(c | (((cell >> (8 * k + bit)) & 1u) << k));
    return c;
}

// Where each indicator picture stands on screen.
struct Place {
    int x, y, width, height;
};
constexpr Place button_place(int i) {
    return {368, 126 + 60 * i, 48, 49};
}
constexpr Place knob_place{488, 234, 80, 29};

bool shows(const Place& p, const gfx::PlaneCell* picture) {
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (screen_colour(p.x + x, p.y + y) != picture_colour(picture, p.width, x, y))
                return false;
    return true;
}

// Paints a place in colour 3, which no picture uses, so a redraw shows.
void mark(const Place& p) {
    for (int y = p.y; y < p.y + p.height; ++y)
        for (int x = p.x; x < p.x + p.width; x += 8)
            gfx::write_cell_planes(static_cast<std::uint16_t>(80 * y + x / 8), solid_cell(3));
}

bool marked(const Place& p) {
    for (int y = p.y; y < p.y + p.height; ++y)
        for (int x = p.x; x < p.x + p.width; ++x)
            if (screen_colour(x, y) != 3) return false;
    return true;
}

}  // namespace

using Panel = PanelOn;

TEST_F(Panel, BezelFramesBarsAndDialStandWhereTheLayoutPutsThem) {
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            if (in_dial(x, y)) continue;
            if (screen_colour(x, y) != bezel_colour(x, y) && wrong++ < 5)
                ADD_FAILURE() << x << "," << y << " is " << int(screen_colour(x, y));
        }
    EXPECT_EQ(wrong, 0);
    for (int y = 0; y < gfx::dial_height; ++y)
        for (int x = 0; x < gfx::dial_width; ++x)
            ASSERT_EQ(screen_colour(448 + x, 181 + y),
                      picture_colour(gfx::dial_picture, gfx::dial_width, x, y));
}

TEST_F(Panel, BezelHalfCellsFallOnTheirColumns) {
    struct Case {
        int y, column;
        std::uint32_t cell;
    };
    auto halves = [](std::uint8_t l, std::uint8_t r) {
        return (solid_cell(l) & 0xF0F0F0F0u) | (solid_cell(r) & 0x0F0F0F0Fu);
    };
    const Case cases[] = {
        {116, 1, halves(2, 0)},   {363, 1, halves(2, 0)},   {115, 1, solid_cell(2)},
        {364, 1, solid_cell(2)},  {200, 42, halves(0, 2)},  {140, 43, halves(14, 1)},
        {159, 44, solid_cell(1)}, {339, 45, halves(1, 14)}, {160, 43, solid_cell(14)},
        {111, 1, solid_cell(14)}, {104, 0, solid_cell(14)}, {375, 79, solid_cell(14)},
        {103, 40, solid_cell(0)}, {376, 40, solid_cell(0)}, {200, 2, solid_cell(0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::vga().planes_at(static_cast<std::uint16_t>(80 * c.y + c.column)),
                  c.cell)
            << "row " << c.y << " column " << c.column;
}

TEST_F(Panel, IndicatorsRedrawOnlyWhatChanged) {
    struct Step {
        std::uint16_t before[5];  // drawn first (all 0xFFFF: a fresh start)
        std::uint16_t after[5];
        bool redrawn[5];  // F1-F4, knob
    };
    const Step steps[] = {
        {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0, 0, 2}, {1, 1, 1, 1, 1}},
        {{0, 0, 0, 0, 2}, {0, 0, 0, 0, 2}, {0, 0, 0, 0, 0}},
        {{0, 0, 0, 0, 2}, {0, 1, 0, 0, 2}, {0, 1, 0, 0, 0}},
        {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 4}, {0, 0, 0, 0, 1}},
        {{1, 1, 1, 1, 3}, {1, 0, 1, 0, 3}, {0, 1, 0, 1, 0}},
    };
    for (const Step& s : steps) {
        for (auto& v : gfx::last_indicator_state) v = 0xFFFF;
        if (s.before[0] != 0xFFFF)
            gfx::update_panel_indicators(s.before[0], s.before[1], s.before[2], s.before[3],
                                         s.before[4]);
        for (int i = 0; i < 4; ++i) mark(button_place(i));
        mark(knob_place);
        gfx::update_panel_indicators(s.after[0], s.after[1], s.after[2], s.after[3], s.after[4]);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(::testing::Message() << "F" << i + 1 << " to " << s.after[i]);
            if (s.redrawn[i])
                EXPECT_TRUE(shows(button_place(i), gfx::button_pictures[2 * i + s.after[i]]));
            else
                EXPECT_TRUE(marked(button_place(i)));
        }
        SCOPED_TRACE(::testing::Message() << "knob to " << s.after[4]);
        if (s.redrawn[4])
            EXPECT_TRUE(shows(knob_place, gfx::selector_pictures[s.after[4]]));
        else
            EXPECT_TRUE(marked(knob_place));
        for (int i = 0; i < 5; ++i) EXPECT_EQ(gfx::last_indicator_state[i], s.after[i]);
    }
}

TEST_F(Panel, UnchangedIndicatorsCostNoVideoAccess) {
    gfx::update_panel_indicators(0, 1, 0, 0, 3);
    platform::vga().reset_counters();
    gfx::update_panel_indicators(0, 1, 0, 0, 3);
    EXPECT_EQ(platform::vga().counters().memory_writes, 0u);
    EXPECT_EQ(platform::vga().counters().port_writes, 0u);
}

TEST_F(Panel, ClearedCanvasFillsTheWindowInsideBothFrames) {
    gfx::update_panel_indicators(0, 0, 0, 0, 0);
    std::vector<std::uint8_t> before(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) before[y * 640 + x] = screen_colour(x, y);
    scramble_registers();
    gfx::clear_canvas(14);
    scramble_registers();
    gfx::copy_canvas_to_screen();
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            bool window = x >= 16 && x <= 335 && y >= 120 && y <= 359;
            std::uint8_t want = window ? 14 : before[y * 640 + x];
            if (screen_colour(x, y) != want && wrong++ < 5)
                ADD_FAILURE() << x << "," << y << " is " << int(screen_colour(x, y));
        }
    EXPECT_EQ(wrong, 0);
    // The frames round it: black inner, blue outer.
    EXPECT_EQ(screen_colour(15, 200), 0);
    EXPECT_EQ(screen_colour(12, 200), 0);
    EXPECT_EQ(screen_colour(11, 200), 2);
    EXPECT_EQ(screen_colour(200, 119), 0);
    EXPECT_EQ(screen_colour(200, 360), 0);
    EXPECT_EQ(screen_colour(336, 200), 0);
    EXPECT_EQ(screen_colour(343, 200), 2);
}

TEST_F(Panel, CanvasCopyShowsEveryCanvasPixelInTheWindow) {
    for (int row = 0; row < 240; ++row)
        for (int column = 0; column < 40; ++column)
            gfx::write_cell_planes(static_cast<std::uint16_t>(gfx::canvas_base + 80 * row + column),
                                   0x9E3779B9u * static_cast<std::uint32_t>(row * 40 + column + 1));
    gfx::copy_canvas_to_screen();
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(screen_colour(16 + x, 120 + y), canvas_colour(x, y));
}

TEST_F(Panel, SplashChangesOnlyItsOwnPixelsInColourNine) {
    gfx::clear_canvas(14);
    scramble_registers();
    gfx::draw_mono_bitmap(7, 22, gfx::splash_bitmap);
    ASSERT_EQ(gfx::splash_bitmap[0], 20);
    ASSERT_EQ(gfx::splash_bitmap[1], 160);
    ASSERT_EQ(gfx::splash_bitmap[2], 9);
    int set = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            bool bit = false;
            if (x >= 56 && x <= 215 && y >= 22 && y <= 181) {
                int bx = x - 56, by = y - 22;
                bit = (gfx::splash_bitmap[3 + by * 20 + bx / 8] & (0x80 >> (bx % 8))) != 0;
            }
            set += bit;
            ASSERT_EQ(canvas_colour(x, y), bit ? 9 : 14) << x << "," << y;
        }
    // An emblem, not an empty box or a filled one.
    EXPECT_GT(set, 160 * 160 / 10);
    EXPECT_LT(set, 160 * 160 / 2);
}

TEST(Pictures, UseOnlyThePanelGreysBlackAndWhite) {
    auto check = [](const gfx::PlaneCell* cells, int width, int height) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t c = picture_colour(cells, width, x, y);
                ASSERT_TRUE(c == 0 || c == 1 || c == 14 || c == 15) << x << "," << y;
            }
    };
    check(gfx::dial_picture, gfx::dial_width, gfx::dial_height);
    for (const auto& p : gfx::button_pictures) check(p, gfx::button_width, gfx::button_height);
    for (const auto& p : gfx::selector_pictures) check(p, gfx::knob_width, gfx::knob_height);
}

TEST(Pictures, KeyGoesDownWhenPressed) {
    for (int key = 0; key < 4; ++key) {
        const gfx::PlaneCell* up = gfx::button_pictures[2 * key];
        const gfx::PlaneCell* down = gfx::button_pictures[2 * key + 1];
        auto at = [](const gfx::PlaneCell* p, int x, int y) {
            return picture_colour(p, gfx::button_width, x, y);
        };
        SCOPED_TRACE(::testing::Message() << "F" << key + 1);
        // Lit from the upper left when up, from the lower right when down.
        EXPECT_EQ(at(up, 24, 1), 15);
        EXPECT_EQ(at(up, 1, 24), 15);
        EXPECT_EQ(at(up, 24, 47), 1);
        EXPECT_EQ(at(up, 46, 24), 1);
        EXPECT_EQ(at(down, 24, 1), 1);
        EXPECT_EQ(at(down, 1, 24), 1);
        EXPECT_EQ(at(down, 24, 47), 15);
        EXPECT_EQ(at(down, 46, 24), 15);
        EXPECT_EQ(at(up, 24, 0), 0);  // the black outline
        EXPECT_EQ(at(down, 24, 0), 0);
        // The label moves one pixel down and right.
        int label = 0;
        for (int y = 8; y < 40; ++y)
            for (int x = 8; x < 40; ++x) {
                bool ink_up = at(up, x, y) == 0;
                label += ink_up;
                EXPECT_EQ(ink_up, at(down, x + 1, y + 1) == 0) << x << "," << y;
            }
        EXPECT_GT(label, 40);
    }
    // Each key has its own label.
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            EXPECT_NE(std::vector<gfx::PlaneCell>(gfx::button_pictures[2 * a],
                                                  gfx::button_pictures[2 * a] + 294),
                      std::vector<gfx::PlaneCell>(gfx::button_pictures[2 * b],
                                                  gfx::button_pictures[2 * b] + 294));
}

TEST(Pictures, KnobPointerStandsAtEachPositionInTurn) {
    // The pointer is what a knob picture has in black beyond the dial face under it.
    double last_x = -1;
    for (int p = 0; p < 5; ++p) {
        double sum_x = 0, sum_y = 0;
        int n = 0;
        for (int y = 0; y < gfx::knob_height; ++y)
            for (int x = 0; x < gfx::knob_width; ++x) {
                std::uint8_t face =
                    picture_colour(gfx::dial_picture, gfx::dial_width, 40 + x, 53 + y);
                std::uint8_t knob =
                    picture_colour(gfx::selector_pictures[p], gfx::knob_width, x, y);
                if (knob == face) continue;
                EXPECT_EQ(knob, 0);
                sum_x += x;
                sum_y += y;
                ++n;
            }
        ASSERT_GT(n, 10) << "position " << p;
        double cx = sum_x / n, cy = sum_y / n;
        EXPECT_GT(cx, last_x) << "position " << p;
        last_x = cx;
        // Far left and far right low at the sides, the top one in the middle and highest.
        const double bounds[5][4] = {{0, 25, 18, 29},
                                     {22, 33, 8, 18},
                                     {38.5, 40.5, 0, 15},
                                     {46, 57, 8, 18},
                                     {55, 80, 18, 29}};
        EXPECT_GE(cx, bounds[p][0]) << "position " << p;
        EXPECT_LE(cx, bounds[p][1]) << "position " << p;
        EXPECT_GE(cy, bounds[p][2]) << "position " << p;
        EXPECT_LE(cy, bounds[p][3]) << "position " << p;
    }
}

}  // namespace r47::test

namespace r47::test {

// What the host puts in the window: every visible pixel through the DAC.
TEST_F(Panel, RenderedPageShowsEachPixelThroughItsPaletteColour) {
    gfx::update_panel_indicators(0, 1, 0, 1, 3);
    gfx::clear_canvas(3);
    gfx::draw_mono_bitmap(7, 22, gfx::splash_bitmap);
    gfx::copy_canvas_to_screen();
    std::vector<std::uint32_t> rgb(640 * 480);
    platform::vga().render_rgb(rgb.data());
    std::array<std::uint32_t, 16> colour_rgb;
    platform::vga().colour_map(colour_rgb);
    EXPECT_EQ(colour_rgb[14], 0xC3C3C3u);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(rgb[y * 640 + x], colour_rgb[screen_colour(x, y)]) << x << "," << y;
}

}  // namespace r47::test
