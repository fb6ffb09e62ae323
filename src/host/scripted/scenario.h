// Scenarios: what the controller says and when, written by hand, one step per line.
//
//     # the P program screen, cursor walking down the list
//     set screen_number 26, screen_item 3, cursor 1, FV 123.456
//     send U every 250 ms          # keep the link alive in the background
//     repeat 5
//         wait 1 s
//         add cursor 1
//     end
//     expect status selector 0, no key down within 4 s
//     say "press F2 now"
//     expect F2 pressed within 30 s
//     stop                         # no more frames: the terminal shows the link lost
//     wait 6 s
//
// Steps: set FIELDS, add FIELD DELTA, send TYPES [every DURATION], send bytes HEX..., stop,
// wait DURATION, repeat [COUNT] ... end, expect WHAT [within DURATION], say "TEXT".
// A duration is a number and ms, s or ticks (one tick 54.9254 ms). The whole language, with
// examples, is in docs/scenarios.md.
//
// parse_scenario turns a file into steps (or says which line is wrong and why); run_scenario
// plays them over a ScenarioLink, which a pty, a tty or the scripted host provides.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "host/scripted/fields.h"

namespace r47::host {

// The PC timer tick, 65536 / 1193182 s.
inline constexpr double tick_ms = 65536.0 * 1000.0 / 1193182.0;

struct Duration {
    double ms = 0;
    std::uint32_t ticks = 0;  // when written in ticks, the count itself (virtual-time runners)
    bool in_ticks = false;
};

// What an expect step waits for. A status expectation checks only what it names.
struct Expectation {
    enum class Kind : std::uint8_t { status, pressed, released };
    Kind kind = Kind::status;
    std::int8_t selector = -1;    // status: the position 0-4, or -1 for any
    std::uint8_t keys_named = 0;  // status: bit n = Fn+1 is named ...
    std::uint8_t keys_down = 0;   // ... and bit n says whether it must be down
    std::uint8_t key = 0;         // pressed/released: 1-4
    bool matches(const TerminalMessage& message) const;
    std::string text() const;  // in the words the simulator prints
};

struct Step {
    enum class Kind : std::uint8_t {
        set,
        add,
        send,
        send_every,
        send_bytes,
        stop,
        wait,
        expect,
        say,
        repeat
    };
    Kind kind = Kind::set;
    int line = 0;                     // in the scenario file, for messages
    std::string text;                 // set: the assignments; add: the delta; say: the text
    const Field* field = nullptr;     // add
    std::vector<char> types;          // send, send_every: frame types in order
    std::vector<std::uint8_t> bytes;  // send_bytes
    Duration duration;                // wait, send_every (period), expect (time limit)
    Expectation expectation;          // expect
    std::uint32_t count = 0;          // repeat: 0 = for ever
    std::vector<Step> body;           // repeat
};

struct Scenario {
    std::vector<Step> steps;
};

// The text of a scenario or capture file: a regular file only, of at most max_input_bytes
// (twice a capture's default size limit). False, with "cannot read PATH: why" in error, for
// anything else (missing, a directory, a FIFO, unreadable, too large).
inline constexpr std::uint64_t max_input_bytes = 512ull << 20;
bool read_input_file(const std::string& path, std::string& text, std::string& error);

// How deep repeat blocks may nest.
inline constexpr std::size_t max_repeat_depth = 64;

// Reads a scenario. On a mistake returns false with error "line N: what is wrong".
bool parse_scenario(std::string_view text, Scenario& scenario, std::string& error);

// The far end of the line, as a scenario sees it. Times are milliseconds on the link's clock.
class ScenarioLink {
  public:
    virtual ~ScenarioLink() = default;
    virtual void send(const std::vector<std::uint8_t>& bytes) = 0;
    virtual double now_ms() = 0;
    // Waits until the terminal's next message or the deadline, whichever comes first; true with
    // the message when one came.
    virtual bool next_message(double deadline_ms, TerminalMessage& message) = 0;
    virtual void say(std::string_view text) = 0;
    // True once the run should end early (the operator interrupted it).
    virtual bool stopped() { return false; }
    // A wait step has ended (the offline renderer takes its picture here).
    virtual void waited(const Step& /*step*/) {}
};

// Plays the steps. The image starts as the caller gives it (all zeros for a fresh controller)
// and holds the last state afterwards. Returns false with error "line N: ..." when a step
// fails: an expect that timed out (naming what the terminal did send meanwhile) or an add that
// leaves the field's range.
//
// Limits: a few hundred bytes of nested repeats can ask for more steps than any run could
// take. A run that reaches a limit ends with error "line N: ..." naming it. Each step, each
// round of a repeat and each round of a "send ... every" counts as one action.
struct RunLimits {
    double max_ms = 0;              // on the link's clock; 0: none
    std::uint64_t max_actions = 0;  // 0: none
    // Actions in a row with no wait or expect among them: a loop that waits for nothing;
    // 0: none.
    std::uint64_t max_actions_at_one_time = 0;
};
// For the offline renderer, on virtual time: an hour, a million actions.
inline constexpr RunLimits virtual_time_limits{3600.0 * 1000, 1'000'000, 1'000'000};
// For a run on the wall clock (the simulator): as long as it is written, but no busy loop.
inline constexpr RunLimits wall_clock_limits{0, 0, 1'000'000};
bool run_scenario(const Scenario& scenario, ScenarioLink& link, Image& image, std::string& error,
                  const RunLimits& limits = wall_clock_limits);

}  // namespace r47::host
