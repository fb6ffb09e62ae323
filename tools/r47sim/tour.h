// The tour: every screen the terminal knows, one after the other, alive — axes moving, cycles
// stepping, cursors walking, messages coming and going, and a pause that loses the link — in a
// loop. The terminal's keys steer it: the selector picks the group of screens, F1 and F2 move
// the cursor (or whatever walks on that screen), F3 goes on to the next screen, F4 holds the
// current one.
#pragma once

#include "line.h"
#include "talk.h"

namespace r47::sim {

// Runs until interrupted. Returns the exit code.
int run_tour(Line& line, Listener& listener, bool verbose);

}  // namespace r47::sim
