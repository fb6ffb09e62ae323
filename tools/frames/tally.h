// What the terminal made of a flood: the simulator's log laid over the bytes the terminal's
// receiver took, frame by frame.
#pragma once

#include <cstdint>
#include <vector>

#include "flood_log.h"
#include "receiver_watch.h"

namespace r47::frames {

struct Tally {
    // The line: the received bytes found in what the simulator wrote.
    bool aligned = false;
    std::uint64_t bytes_written = 0;       // by the simulator, all frames
    std::uint64_t bytes_received = 0;      // taken by the terminal's receiver
    std::uint64_t bytes_before = 0;        // written before the first byte the terminal took
    std::uint64_t bytes_after = 0;         // written after the last one
    std::uint64_t bytes_lost_between = 0;  // written in between but never taken
    std::uint64_t bytes_differing = 0;     // taken, but not as written (the recorder's scrub)

    // The simulator's frames.
    std::uint64_t sent = 0;
    std::uint64_t not_whole = 0;  // some of its bytes were dropped: nobody was reading
    std::uint64_t damaged = 0;    // whole, with spoilt bytes
    std::uint64_t intact = 0;     // whole and unspoilt
    std::uint64_t intact_before = 0, intact_after = 0;  // wholly or partly outside the reception
    std::uint64_t intact_received = 0;
    std::uint64_t intact_accepted = 0;
    std::uint64_t intact_accepted_bytes_differ = 0;  // accepted in place, bytes not as built
    std::uint64_t intact_applied = 0;
    // Intact frames received but not accepted, by why: the receiver was still inside an earlier
    // frame when their start byte came, one begun at a frame's own start (so its length byte was
    // spoilt) or at a start byte found inside data; or none of these.
    std::uint64_t swallowed_by_header = 0;
    std::uint64_t swallowed_by_false_start = 0;
    // ... or the receiver gave it up half-way, the line silent for three timer ticks.
    std::uint64_t intact_given_up_in_silence = 0;
    std::uint64_t intact_unexplained = 0;

    // The receiver's checksum decisions, by what they were made on.
    std::uint64_t decisions_intact = 0;           // an intact frame, start to end
    std::uint64_t decisions_intact_bad = 0;       // ... and found bad (cannot be)
    std::uint64_t decisions_in_place = 0;         // a damaged frame with its own start and end
    std::uint64_t decisions_in_place_single = 0;  // ... with one spoilt byte: never good
    std::uint64_t decisions_shifted = 0;          // anything else: the end moved, a false start
    // Accepted although corrupt, and what chance predicts.
    std::uint64_t corrupt_accepted_in_place = 0;
    std::uint64_t corrupt_accepted_shifted = 0;
    double expected_in_place = 0;
    double expected_shifted = 0;
};

// sent is the simulator's side, watch the terminal's. False when the received bytes could not be
// found in what the simulator wrote.
bool tally_flood(const std::vector<SentFrame>& sent, const Watch& watch, Tally& tally);

// The chance that d spoilt bytes (each XORed with 1-255), the frame's ends unchanged, still leave a
// byte sum of 0: none for one byte, 1/255 for two, and towards 1/256 as there are more.
double chance_in_place(int damaged);

}  // namespace r47::frames
