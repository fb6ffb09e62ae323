// The program's entry and its one thread of control: start-up in a fixed order, the main loop,
// the PC's own keys, and the shutdown that undoes the start-up.
#pragma once

#include <cstdint>

#include "protocol/protocol.h"

namespace r47::app {

// The selector picture's position, 0-4: the only state the terminal keeps of its own.
extern std::uint8_t selector_position;
// The block lengths handed to the message application on every pass: U, V, common, W, X, Y.
extern const std::uint8_t block_lengths[protocol::block_length_count];

// Main-loop passes since power-on.
extern std::uint64_t passes_run;

// Every global of the program back to its value at program start.
void power_on();

// The whole run: start-up, main loop, shutdown. Returns the exit code.
int program_entry(int argc, const char* const* argv);

// The same run in pieces, for tests and tools that drive passes one by one.
enum class Started { running, finished };
// Start-up steps 1-6. Returns finished (with exit_code set) when the program ends before the
// main loop: a bad parameter (1), not enough memory (10), no display (3).
Started start(int argc, const char* const* argv, int& exit_code);
// One pass of the main loop. Returns false once the loop has ended (Esc or a quit request).
// busy is set when the pass sent a message or handled a key, so another pass should follow
// without halting. With picture, the screen's pixels are drawn at the end as far as they
// changed, so that a caller that looks at the page between passes sees it; without, they are
// left to the machine's idle call (made before it sleeps) and to F5, as the program's own loop
// runs: a burst of frames is applied frame by frame and drawn once.
bool run_pass(bool& busy, bool picture = true);
// Shutdown in reverse order; returns the exit code.
int shutdown();

// The port the command line chose: 1 or 2, or 0 for a bad parameter.
int parse_port_argument(int argc, const char* const* argv);

void reset_display_state();

}  // namespace r47::app
