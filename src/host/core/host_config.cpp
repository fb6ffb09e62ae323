#include "host/core/host_config.h"

#include <cstdio>
#include <cstdlib>

namespace r47::host {

namespace {
// No screen is 64 times the page's width; a larger number is a typing slip.
constexpr long largest_scale = 64;
}  // namespace

HostConfig config_from_environment() {
    HostConfig c;
    c.report = report_to_stderr;
    const char* names[2] = {"R47CLCD_COM1", "R47CLCD_COM2"};
    for (int i = 0; i < 2; ++i) {
        const char* v = std::getenv(names[i]);
        if (v != nullptr && *v != '\0') c.com_path[i] = v;
    }
    if (const char* v = std::getenv("R47CLCD_SCALE"); v != nullptr && *v != '\0') {
        char* end = nullptr;
        long s = std::strtol(v, &end, 10);
        if (std::string(v) == "fit") {
            c.fit = true;
        } else if (std::string(v) == "panel") {
            c.panel = true;
        } else if (end != v && *end == '\0' && s >= 1 && s <= largest_scale) {
            c.scale = static_cast<int>(s);
        } else {
            c.report(
                Priority::warning,
                std::string("R47CLCD_SCALE=") + v +
                    " is neither a whole scale, fit nor panel; using the largest whole scale that "
                    "fits");
        }
    }
    if (const char* v = std::getenv("R47CLCD_FULLSCREEN"); v != nullptr && *v != '\0') {
        std::string s = v;
        if (s == "1") {
            c.fullscreen = true;
        } else if (s != "0") {
            c.report(Priority::warning,
                     "R47CLCD_FULLSCREEN=" + s + " is neither 1 nor 0; starting in a window");
        }
    }
    if (const char* v = std::getenv("R47CLCD_STATS"); v != nullptr) c.stats_path = v;
    return c;
}

}  // namespace r47::host
