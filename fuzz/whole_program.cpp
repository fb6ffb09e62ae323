// The whole program under arbitrary traffic: bytes on the wire, timer ticks and key scan codes
// interleaved with main-loop passes in any order (whole_program_input.h), on the scripted host.
// The sanitizers catch any read or write outside a buffer; the checks below catch a screen that
// draws outside the display window. The panel around the window is drawn once at start-up and
// only the key and selector pictures change after that, so:
//   - a pass leaves every visible byte outside the window and those pictures as it found it,
//     and the palette too;
//   - draw_screen on its own leaves everything outside the window untouched.
// F5 saves screenshots (SCR_xx.BMP) into the current directory: run it from a scratch or build
// directory.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/program.h"
#include "host/scripted/scripted_host.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "screens/dispatcher.h"
#include "whole_program_input.h"

namespace {

using namespace r47;

// The checks compare whole screens on every pass; coverage of their loops tells the fuzzer
// nothing, and tracing their compares would cost more than the program itself.
#define R47_UNTRACED __attribute__((no_sanitize("coverage")))

constexpr int bytes_per_row = 80;
constexpr int rows = 480;

// The display window, x 16-335 and y 120-359: bytes 2-41 of those rows.
R47_UNTRACED bool in_window(int column, int row) {
    return row >= 120 && row <= 359 && column >= 2 && column <= 41;
}

// The four key pictures (x 368-415) and the selector knob (x 488-567, y 234-262).
R47_UNTRACED bool in_indicator(int column, int row) {
    if (column >= 46 && column <= 51)
        return (row >= 126 && row <= 174) || (row >= 186 && row <= 234) ||
               (row >= 246 && row <= 294) || (row >= 306 && row <= 354);
    return column >= 61 && column <= 70 && row >= 234 && row <= 262;
}

struct Outside {
    std::array<std::uint32_t, bytes_per_row * rows> planes;
    std::array<std::uint32_t, 16> colours;
};

R47_UNTRACED void snapshot(Outside& s) {
    const platform::Vga& vga = platform::vga();
    for (int i = 0; i < bytes_per_row * rows; ++i)
        s.planes[static_cast<std::size_t>(i)] = vga.planes_at(static_cast<std::uint16_t>(i));
    vga.colour_map(s.colours);
}

R47_UNTRACED void expect_unchanged(const Outside& before, bool allow_indicators, const char* what) {
    Outside now;
    snapshot(now);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < bytes_per_row; ++column) {
            if (in_window(column, row)) continue;
            if (allow_indicators && in_indicator(column, row)) continue;
            std::size_t i = static_cast<std::size_t>(row * bytes_per_row + column);
            if (now.planes[i] != before.planes[i]) {
                std::fprintf(stderr, "%s changed the screen outside the window at x %d-%d, y %d\n",
                             what, column * 8, column * 8 + 7, row);
                std::abort();
            }
        }
    }
    if (now.colours != before.colours) {
        std::fprintf(stderr, "%s changed the palette\n", what);
        std::abort();
    }
}

std::unique_ptr<host::ScriptedHost> scripted;
Outside before;

// One pass as the main loop runs it, checked.
bool checked_pass() {
    snapshot(before);
    bool busy = false;
    bool running = app::run_pass(busy);
    expect_unchanged(before, true, "a main-loop pass");
    return running;
}

// draw_screen once more on its own, in the state the passes left: not even the key and
// selector pictures may change. Run after each group of passes, where the state has settled.
void checked_draw_screen() {
    snapshot(before);
    screens::draw_screen();
    expect_unchanged(before, false, "draw_screen");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace in = fuzz_input;
    scripted = std::make_unique<host::ScriptedHost>();
    platform::machine_reset(*scripted);
    app::power_on();
    const char* argv[] = {"r47clcd"};
    int exit_code = 0;
    if (app::start(1, argv, exit_code) != app::Started::running) return 0;

    bool running = checked_pass();
    // A pass redraws everything from the same state; a few in a row tell as much as many, and
    // an input may not buy unbounded time with them.
    constexpr int max_passes = 256;
    int passes = 0;
    std::size_t i = 0;
    while (running && i < size) {
        std::uint8_t op = data[i++];
        if (op <= in::serial_last) {
            std::size_t n = op + 1u;
            if (n > size - i) n = size - i;
            scripted->serial_bytes(1, std::vector<std::uint8_t>(data + i, data + i + n));
            i += n;
        } else if (op <= in::ticks_last) {
            scripted->ticks(op - in::ticks_first + 1);
        } else if (op <= in::scan_code_last) {
            if (i < size) scripted->scan_code(data[i++]);
        } else {
            bool ran = false;
            for (int k = in::passes_of(op); k > 0 && running && passes < max_passes;
                 --k, ++passes) {
                running = checked_pass();
                ran = true;
            }
            if (running && ran) checked_draw_screen();
        }
    }
    if (running && checked_pass()) checked_draw_screen();
    app::shutdown();
    return 0;
}
