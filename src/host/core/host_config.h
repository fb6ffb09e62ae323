// What the Linux host takes from the environment: the devices behind COM1/COM2 and how the
// panel window is shown. The program's own command line stays exactly as it was.
#pragma once

#include <string>

#include "host/environment.h"
#include "host/report.h"

namespace r47::host {

struct HostConfig {
    std::string com_path[2] = {std::string(variable(Var::com1).fallback),
                               std::string(variable(Var::com2).fallback)};
    int scale = 0;     // a whole scale asked for; 0: the largest whole scale that fits the screen
    bool fit = false;  // R47CLCD_SCALE=fit: as large as the window allows, at 4:3
    // R47CLCD_SCALE=panel: only the band of rows the program draws in, as large as it fits.
    bool panel = false;
    bool fullscreen = false;
    // R47CLCD_STATS: a file the host writes its counters into when it ends (for measuring).
    std::string stats_path;
    // Where the host's own one-line reports go (stderr in the real program).
    Report report;
};

// R47CLCD_COM1, R47CLCD_COM2, R47CLCD_SCALE, R47CLCD_FULLSCREEN, R47CLCD_STATS. A value that cannot
// be used is reported and the default taken.
HostConfig config_from_environment();

}  // namespace r47::host
