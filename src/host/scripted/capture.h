// Link captures: a session at the machine, written down line by line so that the service desk
// can play it back. Text, one event per line, times in milliseconds from the start:
//
//     r47capture 1
//     # anything after a # is a comment
//     0.000 rx AA 59 08 00 00 00 00 00 00 00 00 F5    bytes the terminal received
//     3.112 tx 0F 01                                  bytes the terminal sent
//     54.925 tick                                     one timer tick
//     60.301 key 3C                                   scan codes the keyboard interrupt saw
//     61.020 @1204 rx AA 55 8D                        ... reaching the program at window 1204
//
// The optional "@N" after the time is the interrupt window at which the event reached the
// program (the terminal's recorder always writes it): a replay that releases each event at its
// window reproduces the session pass for pass. Without it a replay can only follow the times.
// The first line names the format and its version; a reader refuses a newer version. Times
// never go backwards. Everything the terminal received is recorded except the digits of a
// password being typed, which the recorder replaces by ones before the line is written.
// The whole format is described in docs/scenarios.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace r47::host {

inline constexpr int capture_version = 1;

struct CaptureEvent {
    enum class Kind : std::uint8_t { rx, tx, tick, key };
    double ms = 0;
    Kind kind = Kind::rx;
    std::vector<std::uint8_t> bytes;  // rx, tx: the bytes; key: the scan codes; tick: none
    std::uint64_t window = 0;         // the interrupt window it reached the program at; 0: unknown
};

// The first line of every capture.
std::string capture_header();
// One event as its line, without the line break.
std::string capture_line(const CaptureEvent& event);
// Reads a whole capture. On a mistake returns false with error "line N: what is wrong".
bool read_capture(std::string_view text, std::vector<CaptureEvent>& events, std::string& error);

}  // namespace r47::host
