// The setup screen: the menu entry the controller is on, its title, keys and value line, the
// password prompt, and the machine parameter page.
#include "case_names.h"
#include "gfx/codepage.h"
#include "link/state_image.h"
#include "platform/vga.h"
#include "protocol/protocol.h"
#include "screens/screen_fixture.h"
#include "ui/message_line.h"

namespace r47::test {
namespace {

using SetupScreenTest = ScreenTest;

constexpr Rect value_line_box{25, 178, 261, 194};

struct SetupCase {
    const char* name;
    const char* fields;
    const char* title;  // right title box, "" for none
    const char* keys;
    int menu_row;  // visible row of the menu, -1 for none
    int menu_top;
    const char* value;  // value line, "" for no line
    const char* markers;
};

void PrintTo(const SetupCase& c, std::ostream* os) {
    *os << c.name;
}

const SetupCase setup_cases[] = {
    {"p_program", "screen_item 3, FV 123.456", "P3", ", , , ", 3, 0, "Einstechen  FV = 123.456",
     "8,64:0"},
    {"p_program_fv_hidden", "screen_item 3, FV 123.456, message_code 109", "P3", ", , , ", 3, 0,
     "Einstechen", "8,64:0"},
    {"a_program", "screen_item 5, program_flags 0x01, FV -1.5", "A5", ", , , ", 5, 0,
     KAM("Längsschleifen  FV = -1.500"), "8,64:0"},
    {"step_plunge", "screen_item 5, program_flags 0x20, caution_flags 0x02", "P5", ", , , ", 5, 0,
     "Schrittweiseeinstechen  FV = 0.000", "8,64:0"},
    {"step_plunge_needs_both", "screen_item 9, program_flags 0x20", "P9", ", , , ", 7, 2,
     "Einstechen  FV = 0.000", "8,64:0"},
    {"a_cycle", "screen_item 10, INCL -5, INCR 12", "A", ", , , ", 7, 3,
     KAM("Längsschleifen  INCL = -5  INCP = 12"), "8,64:0"},
    {"p_cycle", "screen_item 11, F 300", "P", ", , , ", 7, 4, "Einstechen  SPEED = 300", "8,64:0"},
    {"group", "screen_item 13", "G", ", , , ", 7, 5, "", "8,64:0"},
    {"dressing", "screen_item 16",
     "D\x7F"
     "A",
     ", ADJ/DIA, , ", 7, 6, "", "8,64:0"},
    {"wheel_diameter", "screen_item 21, cursor 1, setup_value 350.000", "", ", , SET/SD, ", 7, 7,
     "ScheibeDurchmesser SD = 350.000  mm", "8,64:0"},
    {"wheel_diameter_edited", "screen_item 21, cursor 0x11, setup_value 350.000, screen_flags 1",
     "", ", , SET/SD, ", 7, 7, "ScheibeDurchmesser SD = 350.000  mm", "8,172:3"},
    {"wheel_speed_edited", "screen_item 21, cursor 0x10, setup_byte 35, screen_flags 1", "",
     ", , SET/SP, ", 7, 7, "Umfanggeschwindigkeit SP = 35  m/sec", "8,172:0"},
    {"data_transfer", "screen_item 22", "", ", , , ", 7, 8, "", "8,64:0"},
    {"wheel_width_edited", "screen_item 23, setup_value 12.25, screen_flags 1", "", ", RES, SET, ",
     7, 9, "B = 12.250  mm", "8,172:3"},
    {"set_up", "screen_item 31", "", ", SET/UP, , ", 7, 10, "", "8,64:0"},
    {"password", "screen_item 32, cursor 0, setup_number 4711", "", ", , SET, ", 7, 11, "",
     "8,64:0"},
    {"password_typed", "screen_item 32, cursor 0, setup_number 4711, screen_flags 1", "",
     ", , SET, ", 7, 11, "Enter password: ****", "8,172:0"},
    {"item_12", "screen_item 12", "", ", , , ", -1, 0, "", "8,64:0"},
    {"item_40", "screen_item 40, screen_flags 1", "", ", , , ", -1, 0, "", "8,64:0"},
};

class SetupScreen : public ScreenTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(SetupScreen, ShowsTheEntry) {
    const SetupCase& c = GetParam();
    show(std::string("screen_number 3, ") + c.fields);
    if (*c.title)
        EXPECT_TRUE(shows(title_right, [&] { ui::draw_title_box_right(c.title); }));
    else
        EXPECT_EQ(shown(80, 30), 14) << "no right title box";
    EXPECT_EQ(keys(), c.keys);
    EXPECT_EQ(highlighted_row(25, 63, 8), c.menu_row);
    if (c.menu_row >= 0) {
        EXPECT_EQ(bar_colour(25, 63, c.menu_row), 3);
    }
    EXPECT_EQ(screens::list_top_setup_menu, c.menu_top);
    if (*c.value) {
        EXPECT_EQ(scratch(), c.value);
        EXPECT_TRUE(shows(value_line_box, [&] { ui::draw_text_line_box(25, 178, 236, c.value); }));
    } else {
        EXPECT_TRUE(shows(value_line_box, [] {})) << "no value line";
    }
    EXPECT_EQ(markers(), c.markers);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupScreen, ::testing::ValuesIn(setup_cases), case_name);

TEST_F(SetupScreenTest, MenuScrollsOnlyAsFarAsTheEntryNeeds) {
    show("screen_number 3, screen_item 32, cursor 0");
    EXPECT_EQ(screens::list_top_setup_menu, 11);  // rows 11 to 18 visible, Parametern last
    EXPECT_EQ(highlighted_row(25, 63, 8), 7);
    show("screen_item 40");  // nothing highlighted: the menu stays where it was
    EXPECT_EQ(screens::list_top_setup_menu, 11);
    show("screen_item 13");  // row 12 is in view already
    EXPECT_EQ(screens::list_top_setup_menu, 11);
    EXPECT_EQ(highlighted_row(25, 63, 8), 1);
    show("screen_item 4");
    EXPECT_EQ(screens::list_top_setup_menu, 4);
    EXPECT_EQ(highlighted_row(25, 63, 8), 0);
}

// The password being typed shows as stars, one per character of the number's text.
TEST_F(SetupScreenTest, PasswordShowsOneStarPerCharacter) {
    struct {
        const char* number;
        const char* line;
    } const cases[] = {
        {"0", "Enter password: *"},
        {"7", "Enter password: *"},
        {"-5", "Enter password: **"},
        {"123456", "Enter password: ******"},
        {"8388607", "Enter password: *******"},
        {"-8388608", "Enter password: ********"},
    };
    for (const auto& c : cases) {
        show(std::string("screen_number 3, screen_item 32, cursor 0, screen_flags 1, "
                         "setup_number ") +
             c.number);
        EXPECT_EQ(scratch(), c.line) << c.number;
        EXPECT_TRUE(shows(value_line_box, [&] { ui::draw_text_line_box(25, 178, 236, c.line); }))
            << c.number;
    }
}

// Whatever digits are typed, nothing the terminal shows or keeps for showing tells them apart:
// not the canvas, not the window a screenshot is taken from, not the overlay, not the scratch.
TEST_F(SetupScreenTest, PasswordDigitsNeverReachThePicture) {
    for (const char* overlay : {"0", "1"}) {
        link::state[protocol::diag_overlay] = overlay[0] == '1';
        show("screen_number 3, screen_item 32, cursor 0, screen_flags 1, setup_number 111111");
        const Picture first = picture;
        std::vector<std::uint8_t> first_window;
        for (int y = 120; y < 360; ++y)
            for (int x = 16; x < 336; ++x) first_window.push_back(platform::vga().colour_at(x, y));

        show("setup_number 987654");
        EXPECT_EQ(picture, first) << "overlay " << overlay;
        std::vector<std::uint8_t> window;
        for (int y = 120; y < 360; ++y)
            for (int x = 16; x < 336; ++x) window.push_back(platform::vga().colour_at(x, y));
        EXPECT_EQ(window, first_window) << "overlay " << overlay;

        // The number was formatted on its way to the stars; no copy of its digits is left.
        const std::string number =
            reinterpret_cast<const char*>(link::state.at(protocol::number_scratch));
        EXPECT_EQ(number.find_first_of("0123456789"), std::string::npos) << number;
    }
}

TEST_F(SetupScreenTest, ParameterPageFollowsTheCursor) {
    show("screen_number 3, screen_item 32, cursor 17, P17 in, P1 12");
    EXPECT_TRUE(shows(title_left, [] { ui::draw_title_box_left("PRM"); }));
    EXPECT_EQ(keys(), ", RES, SET, ");
    EXPECT_EQ(screens::list_top_parameters, 8);
    EXPECT_EQ(highlighted_row(25, 63, 9), 8);
    EXPECT_EQ(bar_colour(25, 63, 8), 3);
    EXPECT_EQ(value_line(16), "in");
    EXPECT_EQ(value_line(0), "12");
    EXPECT_TRUE(shows(message_strip, [] { ui::draw_message_line(224, 16); }));
    EXPECT_EQ(markers(), "8,64:0");
    EXPECT_TRUE(shows({150, 178, 261, 194}, [] {})) << "no value line beside the parameter list";

    show("screen_flags 1, P17 mm");  // editing: the highlight turns yellow
    EXPECT_EQ(bar_colour(25, 63, 8), 13);
    EXPECT_EQ(value_line(16), "mm");

    // Records 60 to 63 and any cursor past the table highlight nothing and show no help.
    for (const char* cursor : {"cursor 60", "cursor 64", "cursor 255"}) {
        show(cursor);
        EXPECT_EQ(highlighted_row(25, 63, 9), -1) << cursor;
        EXPECT_TRUE(shows(message_strip, [] { ui::draw_message_line(224, 255); })) << cursor;
    }
}

}  // namespace
}  // namespace r47::test
