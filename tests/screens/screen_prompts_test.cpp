// The screens without a list: the picture screens with their answers, the numbered headings
// and the value entry screen.
#include "case_names.h"
#include "gfx/text.h"
#include "link/receiver.h"
#include "link/state_image.h"
#include "screens/screen_fixture.h"
#include "ui/header_panel.h"
#include "ui/message_line.h"

namespace r47::test {
namespace {

using PromptScreen = ScreenTest;

struct PromptCase {
    const char* name;
    const char* fields;
    const char* keys;
};

void PrintTo(const PromptCase& c, std::ostream* os) {
    *os << c.name;
}

const PromptCase prompt_cases[] = {
    {"question_go", "screen_number 12, message_code 0", ", GO, , "},
    {"question_other_hint", "screen_number 12, message_code 101", ", GO, , "},
    {"question_error", "screen_number 12, message_code 5", ", GO, , "},
    {"question_wait", "screen_number 12, message_code 104", ", , , "},
    {"question_new_wheel", "screen_number 12, message_code 115", "JA, NEIN, , "},
    {"go_prompt", "screen_number 29", ", GO, , "},
    {"waiting", "screen_number 255", ", , , "},
    {"setup_number", "screen_number 5, setup_byte 0x35", ", RES, , "},
    {"adjust_dresser", "screen_number 11, setup_byte 0xF0", ", RES, , "},
    {"value_entry", "screen_number 8", "SET, , , "},
};

class PromptScreens : public ScreenTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(PromptScreens, OfferTheAnswers) {
    show(GetParam().fields);
    EXPECT_EQ(keys(), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(Cases, PromptScreens, ::testing::ValuesIn(prompt_cases), case_name);

TEST_F(PromptScreen, HeadingsShowTheUpperFourBitsOfTheSetupByte) {
    struct {
        const char* fields;
        const char* heading;
        std::uint8_t kind;
    } const cases[] = {
        {"screen_number 5, setup_byte 0x35", "SETUP 3", 130},
        {"screen_number 5, setup_byte 0x0F", "SETUP 0", 130},
        {"screen_number 11, setup_byte 0xF0", "ADJ DIA 15", 131},
        {"screen_number 11, setup_byte 0x9C", "ADJ DIA 9", 131},
    };
    for (const auto& c : cases) {
        show(c.fields);
        EXPECT_EQ(scratch(), c.heading);
        EXPECT_TRUE(shows({20, 90, 262, 115}, [&] {
            gfx::draw_text_centred(140, 95, c.heading, 2, 0);
        })) << c.fields;
        EXPECT_TRUE(shows(message_strip, [&] { ui::draw_message_line(c.kind, 0); })) << c.fields;
    }
}

TEST_F(PromptScreen, WaitingScreenShowsThePictureAndTheLostLink) {
    show("screen_number 255");
    const Picture linked = picture;
    int red = 0;
    for (int y = 22; y <= 181; ++y)
        for (int x = 56; x <= 215; ++x) red += shown(x, y) == 9;
    EXPECT_GT(red, 0) << "the picture in the pop-up panel";
    EXPECT_EQ(shown(8, 100), 1) << "the pop-up panel's rim";

    link::comm_lost = 1;
    show("");
    EXPECT_TRUE(shows(message_strip, [] { ui::draw_message_line(134, 0); }));
    EXPECT_NE(picture, linked) << "the lost link shows in the message line";
    EXPECT_EQ(keys(), ", , , ");
}

TEST_F(PromptScreen, ValueEntryShowsTheSetupValueInThePositionBox) {
    show("screen_number 8, setup_value 42.125, position_value 1.000");
    EXPECT_TRUE(shows({8, 62, 138, 175}, [] { ui::draw_header_panel(ui::header_setup_value); }));
    EXPECT_FALSE(shows({8, 62, 138, 175}, [] { ui::draw_header_panel(0); }));
}

}  // namespace
}  // namespace r47::test
