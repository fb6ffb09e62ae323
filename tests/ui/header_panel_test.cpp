#include "ui/header_panel.h"

#include "link/state_image.h"
#include "protocol/protocol.h"
#include "ui/canvas.h"
#include "ui/widgets.h"

namespace r47::test {

namespace {

// Texts in the fonts' small sets: digits 0xB0-0xB9, minus 0xAD, point 0xAE.
std::string small(const char* plain) {
    std::string s;
    for (const char* p = plain; *p != '\0'; ++p)
        s += static_cast<char>(static_cast<unsigned char>(*p) + 128);
    return s;
}

}  // namespace

class HeaderPanel : public CanvasTest {
  protected:
    static Region box_at(std::uint8_t y) { return capture(8, y, 138, y + 23); }

    static Region expected_box(std::uint8_t y, const char* label, const std::string& value) {
        clear(14);
        ui::draw_value_box(8, y, label, value.c_str());
        const Region r = box_at(y);
        clear(14);
        return r;
    }

    void expect_box(const char* what, std::uint8_t y, const char* label, const char* value) {
        const Region got = box_at(y);
        const Region want = expected_box(y, label, small(value));
        EXPECT_EQ(got, want) << what << ": first difference " << first_difference(got, want);
    }
};

TEST_F(HeaderPanel, PositionBoxHoldsWhileTheControllerSaysSo) {
    struct Step {
        std::uint8_t position_state;
        std::int32_t position;
        const char* label;
        const char* shown;
    };
    const Step steps[] = {
        {0, 123456, "\xD8\xBE", "123.456"},                                    // X>
        {1, 200000, "\xD8\xAA", "123.456"},                                    // X*, held
        {1, -5, "\xD8\xAA", "123.456"},     {3, 7000, "\xD8\xAA", "123.456"},  // X*, still held
        {2, 999, "\xD8\xBD", "0.999"},                                         // X=, follows again
        {0, -1500, "\xD8\xBE", "-1.500"},
    };
    for (const auto& s : steps) {
        link::state[protocol::position_state] = s.position_state;
        put_s24(protocol::position_value, s.position);
        clear(14);
        ui::draw_header_panel(0);
        expect_box(s.shown, 62, s.label, s.shown);
    }
}

TEST_F(HeaderPanel, HeldPositionStartsAtZero) {
    link::state[protocol::position_state] = 1;
    put_s24(protocol::position_value, 4242);
    ui::draw_header_panel(0);
    expect_box("first frame held", 62, "\xD8\xAA", "0.000");
}

TEST_F(HeaderPanel, SetupValueTakesThePositionBoxWhileTheHoldKeepsUpdating) {
    put_s24(protocol::setup_value, -250);
    put_s24(protocol::position_value, 31337);
    ui::draw_header_panel(ui::header_setup_value);
    expect_box("option 4", 62, "", "-0.250");
    EXPECT_EQ(ui::held_position, 31337);
    // Back on a screen without the option, the box shows what the controller last sent.
    clear(14);
    ui::draw_header_panel(0);
    expect_box("option 0", 62, "\xD8\xBE", "31.337");
}

TEST_F(HeaderPanel, DifferenceBoxByScreenFlag) {
    struct Case {
        const char* what;
        std::uint8_t screen_flags, position_state;
        std::int32_t base, ref_a, ref_v;
        const char* label;
        const char* shown;
    };
    const Case cases[] = {
        {"A", 0x00, 0, 5000, 1000, 0, "\xC1\xBE", "4.000"},
        {"V", 0x40, 0, 5000, 1000, 7500, "\xD6\xBE", "-2.500"},
        {"V held", 0x41, 1, 0, 0, 0, "\xD6\xAA", "0.000"},
        {"A equals", 0x00, 2, 1, 0, 0, "\xC1\xBD", "0.001"},
        // The widest difference two 24-bit values can have, in 32 bits.
        {"widest", 0x00, 0, 8388607, -8388608, 0, "\xC1\xBE", "16777.215"},
        {"widest negative", 0x40, 0, -8388608, 0, 8388607, "\xD6\xBE", "-16777.215"},
    };
    for (const auto& c : cases) {
        link::state[protocol::screen_flags] = c.screen_flags;
        link::state[protocol::position_state] = c.position_state;
        put_s24(protocol::difference_base, c.base);
        put_s24(protocol::difference_ref_a, c.ref_a);
        put_s24(protocol::difference_ref_v, c.ref_v);
        clear(14);
        ui::draw_header_panel(0);
        expect_box(c.what, 122, c.label, c.shown);
    }
}

TEST_F(HeaderPanel, LastBox) {
    put_s24(protocol::last_value, -8388608);
    ui::draw_header_panel(0);
    expect_box("last", 152, "\xDA\xBD", "-8388.608");
}

TEST_F(HeaderPanel, SmallBoxesWithTheirUnitGlyphs) {
    struct Case {
        const char* what;
        std::uint8_t options;
        bool override_box, offset_box;
    };
    const Case cases[] = {
        {"none", 0, false, false},
        {"override", 1, true, false},
        {"both", 3, true, true},
        {"setup", 4, false, false},
    };
    link::state[protocol::override_percent] = 100;
    put_s24(protocol::offset_value, -2);
    for (const auto& c : cases) {
        clear(14);
        ui::draw_header_panel(c.options);
        const Region override_got = capture(8, 86, 70, 114);
        const Region offset_got = capture(88, 86, 150, 114);
        clear(14);
        if (c.override_box) ui::draw_small_value_box(8, 100, "Override", "\xB1\xB0\xB0\xA5");
        if (c.offset_box) ui::draw_small_value_box(88, 100, "Offset", "\xAD\xB2\xA6");
        const Region override_want = capture(8, 86, 70, 114);
        const Region offset_want = capture(88, 86, 150, 114);
        EXPECT_EQ(override_got, override_want)
            << c.what << ": " << first_difference(override_got, override_want);
        EXPECT_EQ(offset_got, offset_want)
            << c.what << ": " << first_difference(offset_got, offset_want);
    }
}

}  // namespace r47::test
