// The cycle edit screens: the parameter under the cursor, its keys and help line, and on the
// group cycle screen the program chooser beside the slot being edited.
#include "case_names.h"
#include "link/state_image.h"
#include "protocol/protocol.h"
#include "screens/screen_fixture.h"
#include "ui/message_line.h"

namespace r47::test {
namespace {

using CycleEditScreen = ScreenTest;

struct CycleCase {
    const char* name;
    const char* fields;
    const char* keys;
    int row;
    int help;  // index of the help line, 255 for none
    const char* markers;
};

void PrintTo(const CycleCase& c, std::ostream* os) {
    *os << c.name;
}

const CycleCase cycle_cases[] = {
    {"p_speed", "screen_number 28, cursor 3, cycle_step 0", ", RES/F, SET/F, X/Z", 0, 0,
     "148,16:0"},
    {"p_speed_fine", "screen_number 28, cursor 3, screen_flags 0x10", ", RES/F, SET/F, X/Z", 0, 0,
     "148,16:1"},
    {"p_speed_while_running", "screen_number 28, cursor 3, cycle_step 2", ", , , ", 0, 0,
     "148,16:0"},
    {"p_time", "screen_number 28, cursor 4, screen_flags 0x10", ", RES/T, SET/T, X/Z", 1, 1,
     "148,16:0"},
    {"p_nothing", "screen_number 28, cursor 0", ", , , ", -1, 255, "148,16:0"},
    {"p_last_record", "screen_number 28, cursor 15", ", RES/F, SET/F, X/Z", 0, 0, "148,16:0"},
    {"p_past_the_table", "screen_number 28, cursor 16", ", , , ", -1, 255, "148,16:0"},
    {"a_incl", "screen_number 31, cursor 3, screen_flags 0x10", ", RES/INCL, SET/INCL, ", 0, 0,
     "148,16:1"},
    {"a_dw", "screen_number 31, cursor 5", ", RES/DW, SET/DW, ", 2, 2, "148,16:0"},
    {"a_while_running", "screen_number 31, cursor 4, cycle_step 1", ", , , ", 1, 1, "148,16:0"},
    {"a_past_the_table", "screen_number 31, cursor 200", ", , , ", -1, 255, "148,16:0"},
    {"dressing_kaud_running", "screen_number 38, cursor 1, cycle_step 3, screen_flags 0x10",
     ", RES/KAUD, SET/KAUD, ", 1, 1, "148,16:0"},
    {"dressing_nothing", "screen_number 38, cursor 3", ", , , ", -1, 255, "148,16:0"},
};

class CycleEditScreens : public ScreenTest, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(CycleEditScreens, FollowTheCursor) {
    const CycleCase& c = GetParam();
    show(c.fields);
    EXPECT_EQ(keys(), c.keys);
    EXPECT_EQ(highlighted_row(165, 15, 3), c.row);
    const std::uint8_t screen = link::state[protocol::screen_number];
    const std::uint8_t kind = screen == 28 ? 21 : screen == 31 ? 22 : 26;
    EXPECT_TRUE(shows(message_strip,
                      [&] { ui::draw_message_line(kind, static_cast<std::uint8_t>(c.help)); }));
    EXPECT_EQ(markers(), c.markers);
}

INSTANTIATE_TEST_SUITE_P(Cases, CycleEditScreens, ::testing::ValuesIn(cycle_cases), case_name);

struct GroupCase {
    const char* name;
    const char* fields;
    const char* keys;
    int row;          // visible row of the group list
    int group_top;    // its first visible item
    int chosen;       // visible row of the chooser, -1 for none
    int chooser_top;  // its first visible item
    const char* markers;
};

void PrintTo(const GroupCase& c, std::ostream* os) {
    *os << c.name;
}

const GroupCase group_cases[] = {
    {"slot_on_ab", "cursor 4, screen_flags 0x01, group_slot_4 AB", ", RES/ALL, SET/PGM, ", 4, 0, 8,
     3, "158,64:0"},
    {"slot_on_tp", "cursor 2, screen_flags 0x01, group_slot_2 TP", ", RES/ALL, SET/PGM, ", 2, 0, 8,
     2, "158,64:0"},
    {"slot_on_pgm3", "cursor 0, screen_flags 0x01, group_slot_0 Pgm3", ", RES/ALL, SET/PGM, ", 0, 0,
     3, 0, "158,64:0"},
    {"slot_not_edited", "cursor 4, screen_flags 0x10, group_slot_4 AB", ", RES/ALL, SET/PGM, ", 4,
     0, -1, 0, "8,64:0"},
    {"slot_code_without_name", "cursor 5, screen_flags 0x01, group_slot_5 11",
     ", RES/ALL, SET/PGM, ", 5, 0, -1, 0, "158,64:0"},
    {"slot_code_past_the_map", "cursor 5, screen_flags 0x01, group_slot_5 200",
     ", RES/ALL, SET/PGM, ", 5, 0, -1, 0, "158,64:0"},
    {"tp_fine", "cursor 10, screen_flags 0x10", ", RES/ALL, SET/TP, ", 8, 2, -1, 0, "8,64:3"},
    {"tp_edited", "cursor 10, screen_flags 0x01", ", RES/ALL, SET/TP, ", 8, 2, -1, 0, "8,64:0"},
    {"spe1", "cursor 12, screen_flags 0x10", ", RES/ALL, SET/SPE1, ", 8, 3, -1, 0, "8,64:0"},
    {"past_the_table", "cursor 16, screen_flags 0x11", ", RES/ALL, , ", -1, 0, -1, 0, "8,64:0"},
};

class GroupEditScreen : public ScreenTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(GroupEditScreen, ShowsSlotsAndChooser) {
    const GroupCase& c = GetParam();
    show(std::string("screen_number 14, ") + c.fields);
    EXPECT_EQ(keys(), c.keys);
    EXPECT_EQ(highlighted_row(25, 63, 9), c.row);
    EXPECT_EQ(screens::list_top_group, c.group_top);
    EXPECT_EQ(highlighted_row(175, 63, 9), c.chosen);
    if (c.chosen >= 0) {
        EXPECT_EQ(bar_colour(175, 63, c.chosen), 3) << "the chooser is not edited";
    }
    EXPECT_EQ(screens::list_top_group_names, c.chooser_top);
    const std::uint8_t help = c.row < 0 ? 255 : static_cast<std::uint8_t>(c.row + c.group_top);
    EXPECT_TRUE(shows(message_strip, [&] { ui::draw_message_line(25, help); }));
    EXPECT_EQ(markers(), c.markers);
}

INSTANTIATE_TEST_SUITE_P(Cases, GroupEditScreen, ::testing::ValuesIn(group_cases), case_name);

TEST_F(CycleEditScreen, GroupSlotsShowTheirProgramsAtTheLeft) {
    show(
        "screen_number 14, cursor 0, group_slot_0 Pgm7, group_slot_1 ----, TP 12.500, "
        "SPE1 schnell");
    EXPECT_EQ(value_line(0), "Pgm7");
    EXPECT_EQ(value_line(1), "----");
    EXPECT_EQ(value_line(10), "12.500");
    EXPECT_EQ(value_line(11), "schnell");
}

}  // namespace
}  // namespace r47::test
