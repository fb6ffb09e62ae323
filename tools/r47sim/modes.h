// The simulator's modes besides the tour.
#pragma once

#include <string>
#include <vector>

#include "host/scripted/capture.h"
#include "host/scripted/scenario.h"
#include "line.h"
#include "talk.h"

namespace r47::sim {

// Reads and checks a scenario or a capture before any line is made; the error names the file
// and, for a bad line, the line.
bool load_scenario(const std::string& path, host::Scenario& scenario, std::string& error);
bool load_capture(const std::string& path, std::vector<host::CaptureEvent>& events,
                  std::string& error);

// Plays a scenario; 0 when every step held, 1 when one failed or the line went away.
int run_play(const std::string& path, const host::Scenario& scenario, Line& line,
             Listener& listener, bool verbose);

struct FloodOptions {
    double corrupt_rate = 0;  // share of the bytes that get a bit pattern flipped, 0 to 1
    double seconds = 0;       // 0: until interrupted
    unsigned seed = 47;
    bool unpaced = false;  // as fast as the line takes them, not at 115200 baud
    std::string log_path;  // when set, every frame goes into this file (see flood.cpp)
};
// Frames back to back at the line's rate, all five types, their contents changing.
int run_flood(const FloodOptions& options, Line& line, Listener& listener);

// Plays what the controller said in a capture with its original timing.
int run_replay(const std::vector<host::CaptureEvent>& events, Line& line, Listener& listener,
               bool verbose);

}  // namespace r47::sim
