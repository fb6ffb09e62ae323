// The program screens: the controller's cursor on the edit screens (keys, row, scrolling,
// multiplier, help line) and the running step on the run screens (row, live count, axis bar).
#include "case_names.h"
#include "link/serial.h"
#include "link/state_image.h"
#include "protocol/protocol.h"
#include "screens/screen_fixture.h"
#include "ui/message_line.h"

namespace r47::test {
namespace {

using ProgramScreen = ScreenTest;

struct EditCase {
    const char* name;
    const char* fields;
    const char* keys;
    int row;       // visible row highlighted, -1 for none
    int list_top;  // first visible item afterwards
    int help;      // index of the help line in the message strip, 255 for none
    const char* markers;
};

void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

const EditCase edit_cases[] = {
    {"p_nothing", "screen_number 26, screen_item 3, cursor 0", ", , , ", -1, 0, 255, "148,16:0"},
    {"p_fv", "screen_number 26, cursor 1, screen_flags 0x10", ", , SET/FV, ", 0, 0, 0, "148,16:3"},
    {"p_x2", "screen_number 26, cursor 4", ", , SET/X2, ", 3, 0, 3, "148,16:0"},
    {"p_no_row_between", "screen_number 26, cursor 5", ", , , ", -1, 0, 255, "148,16:0"},
    {"p_f2", "screen_number 26, cursor 7", ", RES/F2, SET/F2, ", 5, 0, 5, "148,16:0"},
    {"p_f2_fine", "screen_number 26, cursor 7, screen_flags 0x10", ", RES/F2, SET/F2, ", 5, 0, 5,
     "148,16:1"},
    {"p_t3", "screen_number 26, cursor 12, screen_flags 0x10", ", RES/T3, SET/T3, ", 9, 0, 9,
     "148,16:0"},
    {"p_oz1", "screen_number 26, cursor 16", ", 100%/Oz1, SET/Oz1, ", 10, 0, 10, "148,16:0"},
    {"p_oo3_scrolled", "screen_number 26, cursor 21", ", 100%/Oo3, SET/Oo3, ", 11, 4, 15,
     "148,16:0"},
    {"p_past_the_table", "screen_number 26, cursor 22", ", , , ", -1, 0, 255, "148,16:0"},
    {"p_cursor_255", "screen_number 26, cursor 255, screen_flags 0x10", ", , , ", -1, 0, 255,
     "148,16:0"},
    {"a_fv", "screen_number 33, cursor 1", ", , SET/FV, ", 0, 0, 0, "148,16:0"},
    {"a_rin", "screen_number 33, cursor 6, screen_flags 0x10", ", RES/RIN, SET/RIN, ", 4, 0, 4,
     "148,16:1"},
    {"a_finc", "screen_number 33, cursor 9", ", , SET/FINC, ", 7, 0, 7, "148,16:0"},
    {"a_dw3", "screen_number 33, cursor 12", ", RES/DW3, SET/DW3, ", 10, 0, 10, "148,16:0"},
    {"a_no_row", "screen_number 33, cursor 13", ", , , ", -1, 0, 255, "148,16:0"},
    {"a_uvr", "screen_number 33, cursor 14", ", , SET/UVR, ", 11, 0, 11, "148,16:0"},
    {"a_oz1_scrolled", "screen_number 33, cursor 16", ", 100%/Oz1, SET/Oz1, ", 11, 1, 12,
     "148,16:0"},
    {"a_last_record", "screen_number 33, cursor 23", ", , SET/FV, ", 0, 0, 0, "148,16:0"},
    {"a_past_the_table", "screen_number 33, cursor 24", ", , , ", -1, 0, 255, "148,16:0"},
};

class ProgramEditScreens : public ScreenTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(ProgramEditScreens, FollowTheCursor) {
    const EditCase& c = GetParam();
    show(c.fields);
    const bool a = link::state[protocol::screen_number] == 33;
    EXPECT_EQ(keys(), c.keys);
    EXPECT_EQ(highlighted_row(165, 15, 12), c.row);
    EXPECT_EQ(a ? screens::list_top_a_program : screens::list_top_p_program, c.list_top);
    const std::uint8_t kind = a ? 17 : 16;
    EXPECT_TRUE(shows(message_strip,
                      [&] { ui::draw_message_line(kind, static_cast<std::uint8_t>(c.help)); }));
    EXPECT_EQ(markers(), c.markers);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramEditScreens, ::testing::ValuesIn(edit_cases), case_name);

TEST_F(ProgramScreen, EditHighlightFollowsTheEditFlag) {
    show("screen_number 26, cursor 7, screen_flags 0");
    EXPECT_EQ(bar_colour(165, 15, 5), 3);
    show("screen_flags 0x01");
    EXPECT_EQ(bar_colour(165, 15, 5), 13);
}

TEST_F(ProgramScreen, ProgramTitleIsLetterAndProgramDigit) {
    struct {
        const char* fields;
        const char* title;
    } const cases[] = {
        {"screen_number 26, screen_item 3", "P3"},
        {"screen_number 33, screen_item 0", "A0"},
        {"screen_number 27, screen_item 9", "P9"},
        {"screen_number 32, screen_item 12", "A<"},  // past 9 the next characters follow
    };
    for (const auto& c : cases) {
        show(c.fields);
        EXPECT_TRUE(shows(title_left, [&] { ui::draw_title_box_left(c.title); })) << c.fields;
        EXPECT_FALSE(shows(title_left, [&] { ui::draw_title_box_left("P8"); })) << c.fields;
    }
}

struct RunCase {
    const char* name;
    const char* fields;
    const char* keys;
    int row;
    int live_line;  // value line that shows the live count 42, -1 for none
    bool blink;     // centre marker of the axis bar blinks
    const char* markers;
};

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

const RunCase run_cases[] = {
    {"p_idle", "screen_number 27, cycle_step 0", "GO\x03TO/WSP, , , X/Z", -1, -1, false, ""},
    {"p_offset", "screen_number 27, cycle_step 0, screen_flags 0x80", "SET/OFFS, , , X/Z", -1, -1,
     false, "141,93:0"},
    {"p_offset_running", "screen_number 27, cycle_step 1, screen_flags 0x80",
     "GO\x03TO/WSP, , , X/Z", -1, -1, false, ""},
    {"p_marker_bit_2", "screen_number 27, cycle_step 0, screen_flags 0x04", "GO\x03TO/WSP, , , X/Z",
     -1, -1, false, "141,93:0"},
    {"p_f1", "screen_number 27, cycle_step 2", "GO\x03TO/WSP, , , X/Z", 4, -1, false, ""},
    {"p_t1", "screen_number 27, cycle_step 3", "GO\x03TO/WSP, , , X/Z", 7, 7, false, ""},
    {"p_f2", "screen_number 27, cycle_step 4", "GO\x03TO/WSP, , , X/Z", 5, -1, false, ""},
    {"p_t2", "screen_number 27, cycle_step 6", "GO\x03TO/WSP, , , X/Z", 8, 8, false, ""},
    {"p_t3", "screen_number 27, cycle_step 8", "GO\x03TO/WSP, , , X/Z", 9, 9, false, ""},
    {"p_return", "screen_number 27, cycle_step 13", "GO\x03TO/WSP, , , X/Z", -1, -1, true, ""},
    {"p_return_2", "screen_number 27, cycle_step 14", "GO\x03TO/WSP, , , X/Z", -1, -1, true, ""},
    {"p_unlisted", "screen_number 27, cycle_step 5", "GO\x03TO/WSP, , , X/Z", -1, -1, false, ""},
    {"p_time_key", "screen_number 27, cycle_step 2, time_box_enable 1, limit_flags 0x10",
     "GO\x03TO/WSP, , SET/T, X/Z", 4, -1, false, ""},
    {"a_offset", "screen_number 32, cycle_step 0, screen_flags 0x80", "SET/OFFS, , , X/Z", -1, -1,
     false, "141,93:0"},
    {"a_rin", "screen_number 32, cycle_step 7", "GO\x03TO/WSP, , , X/Z", 4, -1, false, ""},
    {"a_dw1", "screen_number 32, cycle_step 6", "GO\x03TO/WSP, , , X/Z", 8, 8, false, ""},
    {"a_min", "screen_number 32, cycle_step 21", "GO\x03TO/WSP, , , X/Z", 5, -1, false, ""},
    {"a_dw2", "screen_number 32, cycle_step 22", "GO\x03TO/WSP, , , X/Z", 9, 9, false, ""},
    {"a_fin", "screen_number 32, cycle_step 10", "GO\x03TO/WSP, , , X/Z", 6, -1, false, ""},
    {"a_dw3", "screen_number 32, cycle_step 13", "GO\x03TO/WSP, , , X/Z", 10, 10, false, ""},
    {"a_return", "screen_number 32, cycle_step 15", "GO\x03TO/WSP, , , X/Z", -1, -1, true, ""},
};

class ProgramRunScreens : public ScreenTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(ProgramRunScreens, HighlightTheRunningStep) {
    const RunCase& c = GetParam();
    link::blink_phase = 0;
    given("live_count 42, T1 1, T2 2, T3 3, axis_span_end 10.000, axis_span_start 0");
    show(c.fields);
    EXPECT_EQ(keys(), c.keys);
    EXPECT_EQ(highlighted_row(165, 15, 12), c.row);
    // Only the running spark-out counts live; the others show what the controller stored.
    int live = -1;
    for (int line : {7, 8, 9, 10})
        if (value_line(line) == "42") live = line;
    EXPECT_EQ(live, c.live_line);
    // The centre marker of the rail lies at x 130-138: light grey while blinking off.
    EXPECT_EQ(shown(134, 188), c.blink ? 14 : 11);
    EXPECT_EQ(markers(), c.markers);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramRunScreens, ::testing::ValuesIn(run_cases), case_name);

TEST_F(ProgramScreen, RunListLeavesTheEditOnlyLinesAlone) {
    // The edit screen renders every record; the run screen renders only the first 16, so the
    // A program's last lines keep what the edit screen wrote.
    show("screen_number 33, Oz1 11, Oo3 66");
    EXPECT_EQ(value_line(12), "11");
    EXPECT_EQ(value_line(17), "66");
    show("screen_number 32, Oz1 99, Oo3 99");
    EXPECT_EQ(value_line(17), "66");
}

}  // namespace
}  // namespace r47::test
