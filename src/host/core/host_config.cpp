#include "host/core/host_config.h"

#include "host/environment.h"

namespace r47::host {

HostConfig config_from_environment() {
    HostConfig c;
    c.report = report_to_stderr;
    c.com_path[0] = value_or_fallback(Var::com1);
    c.com_path[1] = value_or_fallback(Var::com2);
    if (const char* v = env_value(Var::scale)) {
        WindowScale s;
        if (parse_scale(v, s)) {
            c.scale = s.scale;
            c.fit = s.fit;
            c.panel = s.panel;
        } else {
            c.report(
                Priority::warning,
                name_of(Var::scale) + "=" + v +
                    " is neither a whole scale, fit nor panel; using the largest whole scale that "
                    "fits");
        }
    }
    if (!parse_yes_no(value_or_fallback(Var::fullscreen), c.fullscreen))
        c.report(Priority::warning, name_of(Var::fullscreen) + "=" + env_value(Var::fullscreen) +
                                        " is neither 1 nor 0; starting in a window");
    if (const char* v = env_value(Var::stats)) c.stats_path = v;
    return c;
}

}  // namespace r47::host
