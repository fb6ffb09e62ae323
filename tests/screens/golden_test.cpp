// Every named screen state, rendered through the whole program, against its reference picture.
// R47_GOLDEN_UPDATE=1 (the golden_update build target) writes the references instead; look at
// every picture it changes before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "case_names.h"
#include "gfx/panel_geometry.h"
#include "screens/golden_compare.h"
#include "screens/golden_screen.h"
#include "screens/golden_states.h"
#include "ui/soft_keys.h"

namespace r47::test {

namespace {

bool updating() {
    const char* v = std::getenv("R47_GOLDEN_UPDATE");
    return v && std::string(v) == "1";
}

}  // namespace

class Golden : public ::testing::TestWithParam<ScreenState> {};

TEST_P(Golden, MatchesReference) {
    const ScreenState& state = GetParam();
    Picture picture;
    std::string error;
    Palette palette{};
    Picture page;
    ASSERT_TRUE(render_screen_state(state, picture, palette, error, &page))
        << state.name << ": " << error;
    // A window that shows only the panel's band loses nothing: the rows above and below it keep
    // the black the mode switch left.
    constexpr const gfx::panel_geometry::Box& band = gfx::panel_geometry::band;
    int outside = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if ((y < band.y || y > band.bottom()) && page.at(x, y) != 0 && outside++ < 3)
                ADD_FAILURE() << "drawn outside the band at (" << x << ", " << y << ")";
    // Every caption the screen chose can be drawn in the caption font.
    for (const char* caption : ui::soft_key_labels.text)
        EXPECT_EQ(missing_glyph(caption, 0), -1)
            << state.name << ": key text \"" << (caption ? caption : "") << "\"";
    std::string message;
    if (updating()) {
        ASSERT_TRUE(write_reference(golden_paths(), state.name, picture, palette, message))
            << message;
        return;
    }
    EXPECT_TRUE(matches_reference(golden_paths(), state.name, picture, palette, message))
        << message;
}

INSTANTIATE_TEST_SUITE_P(Screens, Golden, ::testing::ValuesIn(golden_states()), case_name);

}  // namespace r47::test
