// The manual screen and the run screens of the simple cycles: which keys the controller is
// offered, which row runs, where the handwheel acts, and the live spark-out count.
#include "case_names.h"
#include "link/state_image.h"
#include "screens/screen_fixture.h"

namespace r47::test {
namespace {

using RunScreen = ScreenTest;

struct RunCase {
    const char* name;
    const char* fields;
    const char* keys;
    int row;  // highlighted row of the list at the right, -1 for none
    const char* markers;
};

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

const RunCase run_cases[] = {
    // Manual screen.
    {"manual_plain", "screen_number 0, screen_flags 0", "GO\x03TO/0, RES/X, SET/A, X/Z", -1,
     "141,63:0"},
    {"manual_v_reference", "screen_number 0, screen_flags 0x40", "GO\x03TO/0, RES/X, SET/V, X/Z",
     -1, "141,63:0"},
    {"manual_x_fine", "screen_number 0, screen_flags 0x10", "GO\x03TO/0, RES/X, SET/A, X/Z", -1,
     "141,63:1"},
    {"manual_difference", "screen_number 0, screen_flags 0x01", "GO\x03TO/0, RES/X, SET/A, X/Z", -1,
     "141,123:0"},
    {"manual_difference_fine", "screen_number 0, screen_flags 0x11",
     "GO\x03TO/0, RES/X, SET/A, X/Z", -1, "141,123:3"},
    {"manual_z", "screen_number 0, screen_flags 0x08", ", RES/Z, , X/Z", -1, "141,153:0"},
    {"manual_z_fine", "screen_number 0, screen_flags 0x28", ", RES/Z, , X/Z", -1, "141,153:2"},
    {"manual_time_key", "screen_number 0, time_box_enable 1, limit_flags 0x80",
     "GO\x03TO/0, RES/X, SET/T, X/Z", -1, "141,63:0"},
    // P cycle.
    {"p_cycle_idle", "screen_number 21, cycle_step 0", "WSP, RES/X, , X/Z", -1, "141,63:0"},
    {"p_cycle_idle_z", "screen_number 21, cycle_step 0, screen_flags 0x28", "WSP, RES/Z, , X/Z", -1,
     "141,153:2"},
    {"p_cycle_step_2", "screen_number 21, cycle_step 2", ", , , X/Z", -1, ""},
    {"p_cycle_spark_out", "screen_number 21, cycle_step 4, live_count 12, T 3", ", , , X/Z", 1, ""},
    {"p_cycle_time_key", "screen_number 21, cycle_step 2, time_box_enable 1, limit_flags 0x10",
     ", , SET/T, X/Z", -1, ""},
    // A cycle.
    {"a_cycle_idle_at_limit", "screen_number 6, cycle_step 0, limit_flags 0x80",
     "WSP, RES/X, , X/Z", -1, "141,63:0"},
    {"a_cycle_spark_out", "screen_number 6, cycle_step 4, live_count 7", ", , , X/Z", 2,
     "141,63:0"},
    {"a_cycle_spark_out_left", "screen_number 6, cycle_step 4, live_count 7, limit_flags 0x80",
     ", , , X/Z", 0, "141,63:0 148,16:0"},
    {"a_cycle_right", "screen_number 6, cycle_step 2, limit_flags 0x10, screen_flags 0x10",
     ", , , X/Z", 1, "141,63:1 148,16:1"},
    {"a_cycle_z", "screen_number 6, cycle_step 2, limit_flags 0x10, screen_flags 0x08", ", , , X/Z",
     1, "141,153:0"},
    // Group and dressing cycles.
    {"group_run", "screen_number 16, screen_flags 0x40", ", , , ", -1, ""},
    {"group_run_z", "screen_number 16, screen_flags 0x28", ", , , ", -1, "141,153:2"},
    {"dressing_run", "screen_number 1, screen_flags 0x18", "GO\x03TO/DIA, RES/DIA, , ", -1, ""},
};

class CycleRunScreens : public ScreenTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(CycleRunScreens, ShowKeysRunningRowAndMarkers) {
    const RunCase& c = GetParam();
    show(c.fields);
    EXPECT_EQ(keys(), c.keys);
    EXPECT_EQ(highlighted_row(165, 15, 3), c.row);
    if (c.row >= 0) {
        EXPECT_EQ(bar_colour(165, 15, c.row), 13) << "run lists highlight as edited";
    }
    EXPECT_EQ(markers(), c.markers);
}

INSTANTIATE_TEST_SUITE_P(Cases, CycleRunScreens, ::testing::ValuesIn(run_cases), case_name);

TEST_F(RunScreen, SparkOutShowsTheLiveCountUntilTheControllerResends) {
    show("screen_number 21, cycle_step 4, live_count 12, T 3, F 250");
    EXPECT_EQ(value_line(0), "250");
    EXPECT_EQ(value_line(1), "12");
    EXPECT_EQ(link::state[414], 12);

    // Outside the spark-out step the stored time shows again once the controller resends it.
    show("cycle_step 3, T 3");
    EXPECT_EQ(value_line(1), "3");

    // The A cycle copies in step 4 even when a limit row is highlighted instead.
    show("screen_number 6, cycle_step 4, live_count 9, DW 2, limit_flags 0x80, INCL -5");
    EXPECT_EQ(value_line(2), "9");
    EXPECT_EQ(value_line(0), "-5");
}

TEST_F(RunScreen, GroupRunShowsNeitherListNorAxisBar) {
    show(
        "screen_number 16, axis_span_end 10.000, time_box_enable 1, limit_flags 0x90, "
        "right_time 5, left_time 5");
    // Where the list and the rail would be, the panel's light grey.
    for (int x = 165; x <= 256; x += 7) EXPECT_EQ(shown(x, 20), 14) << x;
    for (int x = 8; x <= 261; x += 9) EXPECT_EQ(shown(x, 188), 14) << x;
    EXPECT_TRUE(shows({8, 180, 261, 196}, [] {}));
}

}  // namespace
}  // namespace r47::test
