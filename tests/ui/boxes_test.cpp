#include "ui/boxes.h"

#include "gfx/text.h"
#include "link/state_image.h"
#include "protocol/protocol.h"
#include "ui/canvas.h"
#include "ui/widgets.h"

namespace r47::test {

using Boxes = CanvasTest;

struct PixelCase {
    int x, y;
    std::uint8_t colour;
};

void expect_pixels(const char* what, std::initializer_list<PixelCase> cases) {
    for (const auto& c : cases)
        EXPECT_EQ(canvas_pixel(c.x, c.y), c.colour) << what << " at (" << c.x << ", " << c.y << ")";
}

TEST_F(Boxes, RaisedBoxShadesBelowItsColourWithWhiteCorners) {
    struct Case {
        std::uint8_t fill, shade;
    };
    for (auto [fill, shade] : {Case{14, 1}, Case{11, 10}, Case{9, 8}}) {
        clear(0);
        ui::draw_raised_box(20, 30, 60, 50, fill);
        expect_pixels("raised", {
                                    {40, 40, fill},   // inside
                                    {40, 50, shade},  // bottom edge
                                    {60, 40, shade},  // right edge
                                    {60, 50, shade},  // lower right corner
                                    {40, 30, 15},     // top edge
                                    {20, 40, 15},     // left edge
                                    {60, 30, 15},     // upper right: top drawn last
                                    {20, 50, 15},     // lower left: left drawn last
                                    {61, 40, 0},      // nothing outside
                                    {40, 51, 0},
                                });
    }
}

TEST_F(Boxes, ShadowBoxSitsOnADarkShadowAndShadesWithColourMinusOne) {
    clear(0);
    ui::draw_shadow_box(10, 10, 50, 50, 7);
    expect_pixels("shadow", {
                                {30, 30, 7},
                                {50, 30, 6},
                                {30, 50, 6},
                                {50, 10, 15},
                                {10, 50, 15},
                                {54, 54, 1},  // shadow's far corner
                                {52, 30, 1},  // shadow right of the box
                                {16, 52, 1},  // shadow below the box
                                {55, 30, 0},
                                {16, 55, 0},
                                {13, 52, 0},  // shadow starts 4 pixels right
                                {11, 51, 0},  // shadow starts 4 pixels in
                            });
    clear(0);
    ui::draw_shadow_box(10, 10, 50, 50, 14);  // no exception for light grey here
    EXPECT_EQ(canvas_pixel(50, 30), 13);
}

TEST_F(Boxes, SunkenBoxHasDarkUpperLeftAndLightLowerRightRims) {
    clear(3);
    ui::draw_sunken_box(20, 30, 60, 50);
    expect_pixels("sunken", {
                                {40, 40, 15},  // white inside
                                {40, 30, 1},
                                {20, 40, 1},
                                {40, 31, 0},
                                {21, 40, 0},
                                {40, 49, 14},
                                {59, 40, 14},
                                {59, 31, 0},   // inner top-right: black wins
                                {21, 49, 0},   // inner bottom-left: black wins
                                {60, 50, 15},  // outer bottom and right stay white
                                {40, 50, 15},
                                {60, 40, 15},
                                {61, 40, 3},
                            });
}

TEST_F(Boxes, EngravedFrameIsAGrooveAndLeavesTheInside) {
    clear(3);
    ui::draw_engraved_frame(8, 203, 261, 229);
    expect_pixels("engraved", {
                                  {8, 203, 1},
                                  {100, 203, 1},
                                  {8, 220, 1},
                                  {100, 204, 15},
                                  {9, 220, 15},
                                  {261, 220, 1},
                                  {262, 220, 15},
                                  {100, 229, 1},
                                  {100, 230, 15},
                                  {262, 230, 15},
                                  {100, 215, 3},  // inside untouched
                                  {263, 215, 3},
                              });
}

TEST_F(Boxes, CanvasFrameClearsToLightGreyWithARaisedRim) {
    clear(5);
    ui::draw_canvas_frame();
    expect_pixels("frame", {
                               {160, 120, 14},
                               {0, 120, 15},
                               {160, 0, 15},
                               {319, 0, 15},
                               {0, 239, 15},
                               {319, 120, 1},
                               {160, 239, 1},
                               {319, 239, 1},
                           });
}

// Texts are compared with what the text operations themselves draw at the place the widget
// should put them.
TEST_F(Boxes, EmptyTitleAndCaptionDrawNothingButTheirBoxes) {
    ui::draw_title_box_left("");
    const Region title = capture(10, 10, 54, 54);
    clear(14);
    ui::draw_shadow_box(10, 10, 50, 50, 7);
    EXPECT_EQ(title, capture(10, 10, 54, 54));

    clear(14);
    ui::draw_small_value_box(8, 180, "", "");
    const Region small = capture(8, 160, 60, 196);
    clear(14);
    ui::draw_sunken_box(8, 180, 58, 194);
    EXPECT_EQ(small, capture(8, 160, 60, 196));
}

TEST_F(Boxes, WidgetsPlaceTheirTexts) {
    struct Case {
        const char* what;
        void (*widget)();
        void (*expected)();
        Region (*region)();
    };
    const Case cases[] = {
        {"title left", [] { ui::draw_title_box_left("P"); },
         [] {
             ui::draw_shadow_box(10, 10, 50, 50, 7);
             gfx::draw_text_centred(30, 18, "P", 2, 0);
         },
         [] { return capture(10, 10, 54, 54); }},
        {"title right", [] { ui::draw_title_box_right("A"); },
         [] {
             ui::draw_shadow_box(60, 10, 100, 50, 13);
             gfx::draw_text_centred(80, 18, "A", 2, 0);
         },
         [] { return capture(60, 10, 104, 54); }},
        {"value box", [] { ui::draw_value_box(8, 62, "X", "12"); },
         [] {
             ui::draw_sunken_box(8, 62, 138, 85);
             gfx::draw_text(13, 67, "X", 2, 0);
             gfx::draw_text_right(135, 67, "12", 2, 0);
         },
         [] { return capture(8, 62, 138, 85); }},
        {"small value box", [] { ui::draw_small_value_box(8, 100, "Override", "42"); },
         [] {
             ui::draw_sunken_box(8, 100, 58, 114);
             gfx::draw_text(10, 88, "Override", 1, 0);
             gfx::draw_text_centred(33, 104, "42", 0, 0);
         },
         [] { return capture(8, 86, 70, 114); }},
        {"text line box", [] { ui::draw_text_line_box(25, 178, 236, "Wert"); },
         [] {
             ui::draw_sunken_box(25, 178, 261, 194);
             gfx::draw_text(30, 180, "Wert", 1, 0);
         },
         [] { return capture(25, 178, 261, 194); }},
    };
    for (const auto& c : cases) {
        clear(14);
        c.widget();
        const Region got = c.region();
        clear(14);
        c.expected();
        const Region want = c.region();
        EXPECT_EQ(got, want) << c.what << ": first difference " << first_difference(got, want);
    }
}

TEST_F(Boxes, PopupPanelIsTheSunkenPanelOfThePromptScreens) {
    clear(14);
    ui::draw_popup_panel();
    expect_pixels(
        "popup",
        {{8, 8, 1}, {9, 9, 0}, {100, 100, 15}, {261, 195, 15}, {260, 100, 14}, {262, 100, 14}});
}

TEST_F(Boxes, DiagnosticBoxShowsTheControllersBytesInDisplayCells) {
    // Each byte shows as the display font's glyph for it, or as the blank cell.
    struct Case {
        std::uint8_t byte, glyph;
    };
    const Case cases[] = {{0x41, 0xC1}, {0x20, 0xA0}, {0x7F, 0xFF}, {0x0D, 0xA0},
                          {0xC1, 0xA0}, {0x00, 0xA0}, {0x80, 0xA0}, {0x30, 0xB0}};
    for (std::size_t i = 0; i < 16; ++i) {
        link::state[protocol::diag_line_1 + i] = cases[i % 8].byte;
        link::state[protocol::diag_line_2 + i] = cases[(i + 3) % 8].byte;
    }
    ui::draw_diag_text_box(3, 213);
    const Region got = capture(3, 213, 105, 236);

    clear(14);
    gfx::fill_box(5, 215, 103, 234, 5);
    for (int i = 0; i < 16; ++i) {
        gfx::draw_glyph(static_cast<std::int16_t>(7 + 6 * i), 217, cases[i % 8].glyph, 3, 0);
        gfx::draw_glyph(static_cast<std::int16_t>(7 + 6 * i), 226, cases[(i + 3) % 8].glyph, 3, 0);
    }
    for (int y : {213, 214, 235, 236}) gfx::draw_hline(3, 105, static_cast<std::uint8_t>(y), 0);
    for (int x : {3, 4, 104, 105}) gfx::draw_vline(static_cast<std::int16_t>(x), 213, 236, 0);
    const Region want = capture(3, 213, 105, 236);
    EXPECT_EQ(got, want) << first_difference(got, want);
    EXPECT_EQ(canvas_pixel(50, 224), 5);    // the fill between the two lines
    EXPECT_EQ(canvas_pixel(106, 224), 14);  // nothing right of the border
}

}  // namespace r47::test
