// A capture replayed on the scripted host, pass for pass as the terminal ran it, with the
// terminal's receiver and main loop watched from outside: every byte the receiver took, every
// frame it reached the checksum of, every good frame it handed over and whether a pass copied
// that frame into the state image before the next one replaced it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/scripted/capture.h"

namespace r47::frames {

// The receiver came to a frame's checksum byte.
struct Decision {
    std::size_t start = 0;  // index in Watch::received of the frame's start byte
    std::size_t end = 0;    // ... and of its checksum byte
    bool good = false;      // the byte sum came to 0: the frame was handed over
};

// A good frame handed to the main loop.
struct Delivery {
    std::size_t decision = 0;         // its entry in Watch::decisions
    std::vector<std::uint8_t> bytes;  // as the receiver took it: start byte to checksum
    bool applied = false;             // a pass copied it into the state image
};

struct Watch {
    std::vector<std::uint8_t> received;      // every byte the receiver's handler took, in order
    std::vector<std::uint8_t> state_before;  // the receiver's state when each of them came
    std::vector<std::size_t> starts;         // where the receiver took a byte as a frame's start
    std::vector<Decision> decisions;
    std::vector<Delivery> deliveries;
    std::uint64_t passes = 0;
    // Frames given up half-way because the line fell silent (the timer's reset): the index of
    // the first byte the receiver took after each.
    std::vector<std::size_t> silences;
    // A byte that arrived before the receiver had taken the one before (the UART's overrun).
    std::uint64_t overruns = 0;
    // Checks that the replay is the recorded run: events reaching the program at another window
    // or in another order than recorded, bytes the terminal sent that differ from the capture's.
    std::uint64_t replay_mismatches = 0;
    bool sent_bytes_match = false;
    // A pass whose state image did not hold the frame just applied: the watch is wrong, not the
    // terminal.
    std::uint64_t apply_check_failures = 0;
};

// Replays the capture into a fresh machine running the program on COM port `port`. The program
// runs in `workdir` (its settings file is written and read there). Returns false with error when
// the program would not start.
bool watch_capture(const std::vector<host::CaptureEvent>& events, int port,
                   const std::string& workdir, Watch& watch, std::string& error);

}  // namespace r47::frames
