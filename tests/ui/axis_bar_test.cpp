#include "ui/axis_bar.h"

#include "gfx/text.h"
#include "link/serial.h"
#include "link/state_image.h"
#include "protocol/protocol.h"
#include "ui/boxes.h"
#include "ui/canvas.h"
#include "ui/soft_keys.h"
#include "ui/widgets.h"

namespace r47::test {

class AxisBar : public CanvasTest {
  protected:
    // A span of 233 makes bar pixels equal to position units: position p lands at 116 + p - ref.
    void positions(std::int32_t reference, std::int32_t span, std::int32_t left,
                   std::int32_t right) {
        put_s24(protocol::reference_position, reference);
        put_s24(protocol::axis_span_end, 1000 + span);
        put_s24(protocol::axis_span_start, 1000);
        put_s24(protocol::limit_left_1, left);
        put_s24(protocol::limit_right_1, right);
    }
    // Top row of the limit marker whose left column is x: 191 long, 194 short, 0 when none is
    // there. Read in its middle column, where the white top edge meets the face.
    static int marker_top(int x) {
        for (int y = 191; y <= 198; ++y)
            if (canvas_pixel(x + 2, y) == 15 && canvas_pixel(x + 2, y + 1) != 15) return y;
        return 0;
    }
    // Face colour of the limit marker whose left column is x.
    static std::uint8_t marker_face(int x) { return canvas_pixel(x + 2, 196); }
    static bool rail_only_below() {
        for (int x = 8; x <= 265; ++x)
            for (int y = 194; y <= 198; ++y)
                if (canvas_pixel(x, y) != 14) return false;
        return true;
    }
};

TEST_F(AxisBar, LimitMarkersLandWhereTheirPositionsScale) {
    struct Case {
        const char* what;
        std::int32_t span, left, right;            // reference 0
        int left_x, left_top, right_x, right_top;  // 0: not drawn
    };
    const Case cases[] = {
        // At the reference both touch the centre marker (130-138) from outside: long.
        {"both at the reference", 233, 0, 0, 125, 191, 139, 191},
        // One pixel inwards they lie under it: short.
        {"one pixel inwards", 233, 1, -1, 126, 194, 138, 194},
        {"far apart", 233, -100, 100, 25, 191, 239, 191},
        {"ends of the bar", 233, -116, 117, 9, 191, 256, 191},
        {"just outside the bar", 233, -117, 118, 0, 0, 0, 0},
        // 281 * 233 / 1 + 116 = 65,589: narrowed to 16 bits it would be 53, on the bar.
        {"span 1, limit 281 away", 1, 281, 281, 0, 0, 0, 0},
        {"span 1, limit 281 below", 1, -281, -281, 0, 0, 0, 0},
        // Scaling truncates toward zero: -1 * 233 / 466 = 0, 1 * 233 / 466 = 0.
        {"half-pixel positions", 466, -1, 1, 125, 191, 139, 191},
        {"negative span", -233, 100, -100, 25, 191, 239, 191},
    };
    for (const auto& c : cases) {
        clear(14);
        positions(0, c.span, c.left, c.right);
        link::state[protocol::limit_flags] = 0;
        ui::draw_axis_bar_panel(0);
        EXPECT_EQ(marker_top(c.left_x), c.left_top) << c.what << ": left marker";
        EXPECT_EQ(marker_top(c.right_x), c.right_top) << c.what << ": right marker";
        if (c.left_x == 0) {
            EXPECT_TRUE(rail_only_below()) << c.what << ": a limit marker was drawn";
        }
        // The centre marker always stands at 130-138, across the rail.
        EXPECT_EQ(canvas_pixel(134, 185), 11) << c.what;
        EXPECT_EQ(canvas_pixel(130, 184), 15) << c.what;
        EXPECT_EQ(canvas_pixel(138, 193), 10) << c.what;
    }
}

TEST_F(AxisBar, ZeroSpanDrawsNoBar) {
    positions(0, 0, 0, 0);
    ui::draw_axis_bar_panel(0);
    for (int x = 8; x <= 265; ++x)
        for (int y = 184; y <= 198; ++y) ASSERT_EQ(canvas_pixel(x, y), 14) << x << ", " << y;
}

TEST_F(AxisBar, SecondLimitPairByOption) {
    positions(0, 233, 0, 0);
    put_s24(protocol::limit_left_2, -100);
    put_s24(protocol::limit_right_2, 100);
    ui::draw_axis_bar_panel(ui::panel_second_limits);
    EXPECT_EQ(marker_top(25), 191);
    EXPECT_EQ(marker_top(239), 191);
    EXPECT_EQ(marker_top(125), 0);
}

TEST_F(AxisBar, LimitFlagsLightBlinkAndShortenMarkers) {
    struct Case {
        std::uint8_t limit_flags, options, phase;
        std::uint8_t left_face, right_face, centre_face;
        int left_top, right_top;
    };
    const Case cases[] = {
        {0x00, 0, 0xFF, 14, 14, 11, 191, 191},
        {0x10, 0, 0x00, 9, 14, 11, 191, 191},   // left lit, steady
        {0x20, 0, 0xFF, 9, 14, 11, 191, 191},   // left blinking: lit in one phase
        {0x20, 0, 0x00, 14, 14, 11, 191, 191},  // ... grey in the other
        {0x80, 0, 0x00, 14, 9, 11, 191, 191},   // right lit, steady
        {0x40, 0, 0xFF, 14, 9, 11, 191, 191},   // right blinking
        {0x40, 0, 0x00, 14, 14, 11, 191, 191},
        {0x08, 0, 0xFF, 14, 14, 11, 194, 194},     // both short
        {0x00, 0x80, 0x00, 14, 14, 14, 191, 191},  // blinking centre, off phase
        {0x00, 0x80, 0xFF, 14, 14, 11, 191, 191},
    };
    for (const auto& c : cases) {
        clear(14);
        positions(0, 233, -100, 100);
        link::state[protocol::limit_flags] = c.limit_flags;
        link::blink_phase = c.phase;
        ui::draw_axis_bar_panel(c.options);
        const std::string what =
            "flags " + std::to_string(c.limit_flags) + " phase " + std::to_string(c.phase);
        EXPECT_EQ(marker_face(25), c.left_face) << what;
        EXPECT_EQ(marker_face(239), c.right_face) << what;
        EXPECT_EQ(canvas_pixel(134, 185), c.centre_face) << what;
        EXPECT_EQ(marker_top(25), c.left_top) << what;
        EXPECT_EQ(marker_top(239), c.right_top) << what;
    }
}

TEST_F(AxisBar, TimeBoxesFollowTheFlagsAndTheEnable) {
    struct Case {
        const char* what;
        std::uint8_t enable, limit_flags, screen_flags, options, right_time, left_time;
        bool right_box, left_box;
    };
    const Case cases[] = {
        {"right lit with a time", 1, 0x80, 0, 0, 12, 0, true, false},
        {"left lit with a time", 1, 0x10, 0, 0, 0, 7, false, true},
        {"blinking only: no box", 1, 0x60, 0, 0, 5, 5, false, false},
        {"zero time hidden", 1, 0x10, 0, 0, 0, 0, false, false},
        {"zero time, editing but not asked", 1, 0x10, 1, 0, 0, 0, false, false},
        {"zero time, asked but not editing", 1, 0x10, 0, 2, 0, 0, false, false},
        {"zero time shown", 1, 0x10, 1, 2, 0, 0, false, true},
        {"enable 2", 2, 0x90, 1, 2, 9, 9, false, false},
        {"enable 0", 0, 0x90, 1, 2, 9, 9, false, false},
    };
    for (const auto& c : cases) {
        clear(14);
        positions(0, 0, 0, 0);  // no bar: the boxes do not depend on it
        link::state[protocol::time_box_enable] = c.enable;
        link::state[protocol::limit_flags] = c.limit_flags;
        link::state[protocol::screen_flags] = c.screen_flags;
        link::state[protocol::right_time] = c.right_time;
        link::state[protocol::left_time] = c.left_time;
        ui::draw_axis_bar_panel(c.options);
        EXPECT_EQ(canvas_pixel(210, 180) == 1, c.right_box) << c.what << ": right box";
        EXPECT_EQ(canvas_pixel(8, 180) == 1, c.left_box) << c.what << ": left box";
    }
}

TEST_F(AxisBar, TimeBoxReadsTheSecondsInSmallDigits) {
    link::state[protocol::time_box_enable] = 1;
    link::state[protocol::limit_flags] = 0x10;
    link::state[protocol::screen_flags] = 1;
    link::state[protocol::left_time] = 0;
    ui::draw_axis_bar_panel(ui::panel_zero_times);
    const Region got = capture(8, 168, 60, 196);
    clear(14);
    ui::draw_small_value_box(8, 180, "", "\xB0sec");
    const Region want = capture(8, 168, 60, 196);
    EXPECT_EQ(got, want) << first_difference(got, want);

    clear(14);
    link::state[protocol::limit_flags] = 0x80;
    link::state[protocol::right_time] = 255;
    ui::draw_axis_bar_panel(0);
    const Region got_right = capture(210, 168, 262, 196);
    clear(14);
    ui::draw_small_value_box(210, 180, "", "\xB2\xB5\xB5sec");
    EXPECT_EQ(got_right, capture(210, 168, 262, 196));
}

TEST_F(AxisBar, HandwheelMarkerWithAndWithoutMultiplier) {
    for (std::uint8_t m = 0; m <= 3; ++m) {
        clear(14);
        ui::draw_handwheel_marker(141, 63, m);
        const Region got = capture(141, 63, 160, 90);
        clear(14);
        gfx::draw_glyph(141, 70, 0x10, 3, 0);
        gfx::draw_glyph(141, 70, 0x11, 3, 13);
        if (m != 0) gfx::draw_glyph(141, 63, static_cast<std::uint8_t>(0x11 + m), 3, 0);
        const Region want = capture(141, 63, 160, 90);
        EXPECT_EQ(got, want) << "multiplier " << int(m) << ": " << first_difference(got, want);
    }
}

class SoftKeys : public CanvasTest {};

TEST_F(SoftKeys, CaptionsOnOneOrTwoLines) {
    ui::SoftKeyLabels labels{};
    labels.upper(0) = "GO TO";
    labels.lower(0) = "0";
    labels.upper(1) = "RES";
    labels.lower(2) = "T";  // a lower line alone is not drawn
    labels.upper(3) = "X/Z";
    ui::draw_soft_keys(labels);
    const Region got = capture(270, 10, 314, 234);
    clear(14);
    for (int k = 0; k < 4; ++k)
        ui::draw_shadow_box(270, static_cast<std::uint8_t>(10 + 60 * k), 310,
                            static_cast<std::uint8_t>(50 + 60 * k), 3);
    gfx::draw_text_centred(290, 18, "GO TO", 0, 13);
    gfx::draw_text_centred(290, 31, "0", 0, 13);
    gfx::draw_text_centred(290, 85, "RES", 0, 13);
    gfx::draw_text_centred(290, 205, "X/Z", 0, 13);
    const Region want = capture(270, 10, 314, 234);
    EXPECT_EQ(got, want) << first_difference(got, want);
}

TEST_F(SoftKeys, TimeKeyOverridesTheThirdCaption) {
    struct Case {
        std::uint8_t enable, limit_flags;
        bool override;
    };
    for (auto [enable, limit_flags, override] :
         {Case{1, 0x10, true}, Case{1, 0x80, true}, Case{1, 0x60, false}, Case{2, 0x90, false},
          Case{0, 0x10, false}}) {
        ui::soft_key_labels = {};
        ui::soft_key_labels.upper(2) = "SET";
        ui::soft_key_labels.lower(2) = "X";
        link::state[protocol::time_box_enable] = enable;
        link::state[protocol::limit_flags] = limit_flags;
        ui::apply_time_soft_key();
        EXPECT_STREQ(ui::soft_key_labels.lower(2), override ? "T" : "X")
            << "enable " << int(enable) << " flags " << int(limit_flags);
        EXPECT_STREQ(ui::soft_key_labels.upper(2), "SET");
        EXPECT_EQ(ui::soft_key_labels.upper(3), nullptr);
    }
}

}  // namespace r47::test
