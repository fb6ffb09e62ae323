// What the window's variables take, and what they report instead of taking.
#include "host/core/host_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace r47::host {
namespace {

struct Case {
    const char* scale;
    const char* fullscreen;
    int want_scale;
    bool want_fit, want_fullscreen;
    const char* reported;  // a part of the one report, or null for none
    bool want_panel = false;
};

const Case cases[] = {
    {nullptr, nullptr, 0, false, false, nullptr},
    {"2", "1", 2, false, true, nullptr},
    {"fit", "0", 0, true, false, nullptr},
    {"panel", "1", 0, false, true, nullptr, true},
    {"Panel", nullptr, 0, false, false, "R47CLCD_SCALE=Panel"},
    {"64", "", 64, false, false, nullptr},
    {"0", nullptr, 0, false, false, "R47CLCD_SCALE=0 is neither a whole scale, fit nor panel"},
    {"1.5", nullptr, 0, false, false, "R47CLCD_SCALE=1.5"},
    {"65", nullptr, 0, false, false, "R47CLCD_SCALE=65"},
    {"Fit", nullptr, 0, false, false, "R47CLCD_SCALE=Fit"},
    {nullptr, "yes", 0, false, false, "R47CLCD_FULLSCREEN=yes is neither 1 nor 0"},
    {nullptr, "true", 0, false, false, "R47CLCD_FULLSCREEN=true"},
};

void set(const char* name, const char* value) {
    if (value == nullptr)
        unsetenv(name);
    else
        setenv(name, value, 1);
}

TEST(HostConfig, WindowVariablesTakeWhatTheyCanAndReportTheRest) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scale ? c.scale : "-") + " / " +
                     (c.fullscreen ? c.fullscreen : "-"));
        set("R47CLCD_SCALE", c.scale);
        set("R47CLCD_FULLSCREEN", c.fullscreen);
        testing::internal::CaptureStderr();
        HostConfig h = config_from_environment();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(h.scale, c.want_scale);
        EXPECT_EQ(h.fit, c.want_fit);
        EXPECT_EQ(h.fullscreen, c.want_fullscreen);
        EXPECT_EQ(h.panel, c.want_panel);
        if (c.reported == nullptr) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_NE(err.find(c.reported), std::string::npos) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        }
    }
    unsetenv("R47CLCD_SCALE");
    unsetenv("R47CLCD_FULLSCREEN");
}

}  // namespace
}  // namespace r47::host
