// The controller may put its cursor on a record a list does not have. Then no row is
// highlighted, no key names a parameter and no help line is shown; nothing is read past the
// table (the sanitizers would stop a read past its end).
#include <gtest/gtest.h>

#include <string>

#include "screens/golden_screen.h"
#include "ui/soft_keys.h"

namespace r47::test {

namespace {

struct Area {
    int x1, y1, x2, y2;
};

bool area_has_colour(const Picture& p, const Area& a, std::uint8_t colour) {
    for (int y = a.y1; y <= a.y2; ++y)
        for (int x = a.x1; x <= a.x2; ++x)
            if (p.at(x, y) == colour) return true;
    return false;
}

}  // namespace

TEST(CursorPastTheTable, HighlightsNothingAndLabelsNoParameter) {
    constexpr Area right_list{165, 15, 256, 175};
    struct Case {
        const char* fields;
        Area list;
        bool keeps_res_key;  // the group list's RES / ALL does not name a parameter
    } cases[] = {
        {"screen_number 26, cursor 22, screen_flags 0x01", right_list, false},
        {"screen_number 26, cursor 255, screen_flags 0x01", right_list, false},
        {"screen_number 33, cursor 24, screen_flags 0x01", right_list, false},
        {"screen_number 28, cursor 16, screen_flags 0x01", right_list, false},
        {"screen_number 31, cursor 16, screen_flags 0x01", right_list, false},
        {"screen_number 38, cursor 16, screen_flags 0x01", right_list, false},
        {"screen_number 14, cursor 16, screen_flags 0x01", {25, 63, 256, 183}, true},
        {"screen_number 14, cursor 200", {25, 63, 256, 183}, true},
        {"screen_number 3, screen_item 32, cursor 64, screen_flags 0x01", {25, 63, 145, 183}, true},
        {"screen_number 3, screen_item 32, cursor 255", {25, 63, 145, 183}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        Picture picture;
        Palette palette;
        std::string error;
        ASSERT_TRUE(render_screen_state({"cursor", c.fields, ""}, picture, palette, error))
            << error;
        // Neither highlight colour (blue, or yellow while editing) inside the lists.
        EXPECT_FALSE(area_has_colour(picture, c.list, 3));
        EXPECT_FALSE(area_has_colour(picture, c.list, 13));
        // No help icon (its magenta top face) in the message line.
        EXPECT_FALSE(area_has_colour(picture, {12, 207, 37, 226}, 11));
        const ui::SoftKeyLabels& keys = ui::soft_key_labels;
        EXPECT_EQ(keys.lower(2), nullptr) << "key 3 names a parameter";
        if (!c.keeps_res_key) {
            EXPECT_EQ(keys.upper(1), nullptr);
            EXPECT_EQ(keys.lower(1), nullptr);
            EXPECT_EQ(keys.upper(2), nullptr);
        }
    }
}

}  // namespace r47::test
