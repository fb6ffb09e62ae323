// The whole program under arbitrary traffic: bytes on the wire, timer ticks and key scan codes
// interleaved with main-loop passes in any order (whole_program_input.h), on the scripted host.
// The sanitizers catch any read or write outside a buffer; the checks below catch a screen that
// draws outside the display window. The panel around the window is drawn once at start-up, in
// the bezel band only, and only the key and selector pictures change after that, so:
//   - after the start every visible byte above and below the band is black;
//   - a pass leaves every visible byte outside the window and those pictures as it found it,
//     and the palette too;
//   - draw_screen on its own leaves everything outside the window untouched.
// F5 saves screenshots (SCR_xx.BMP) and the end of an input the settings (R47CLCD.CFG) into the
// current directory: run it from a scratch or build directory, one directory per process.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/program.h"
#include "app/settings.h"
#include "gfx/panel_geometry.h"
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

namespace geometry = gfx::panel_geometry;

// Whether the 8-pixel byte at a column of a row lies in a box (the panel's boxes start and end
// on byte boundaries).
R47_UNTRACED bool in_box(const geometry::Box& b, int column, int row) {
    return b.holds(column * 8, row);
}

// The display window.
R47_UNTRACED bool in_window(int column, int row) {
    return in_box(geometry::window, column, row);
}

// The four key pictures and the selector knob.
R47_UNTRACED bool in_indicator(int column, int row) {
    for (int key = 0; key < 4; ++key)
        if (in_box(geometry::button(key), column, row)) return true;
    return in_box(geometry::knob, column, row);
}

// The visible bytes a check compares, as runs of consecutive offsets, worked out once.
struct Span {
    std::uint16_t first;
    std::uint16_t end;
};

struct Spans {
    std::vector<Span> outside_window;      // every visible byte outside the window
    std::vector<Span> outside_indicators;  // the same less the key and selector pictures
    std::vector<Span> indicators;
};

template <typename Keep>
R47_UNTRACED std::vector<Span> runs_of(Keep keep) {
    std::vector<Span> out;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < bytes_per_row; ++column) {
            if (!keep(column, row)) continue;
            auto offset = static_cast<std::uint16_t>(row * bytes_per_row + column);
            if (!out.empty() && out.back().end == offset)
                ++out.back().end;
            else
                out.push_back({offset, static_cast<std::uint16_t>(offset + 1)});
        }
    }
    return out;
}

R47_UNTRACED const Spans& spans() {
    static const Spans s = {
        runs_of([](int c, int r) { return !in_window(c, r); }),
        runs_of([](int c, int r) { return !in_window(c, r) && !in_indicator(c, r); }),
        runs_of([](int c, int r) { return in_indicator(c, r); }),
    };
    return s;
}

// What the screen outside the window must still show: the planes as the last check left them
// (the window's bytes are kept but never compared) and the palette. The VGA counts every change
// of a visible byte or of the palette, so a check that finds the count where the last one left
// it has nothing to compare.
struct Outside {
    std::array<std::uint32_t, bytes_per_row * rows> planes;
    std::array<std::uint32_t, 16> colours;
    std::uint64_t changes;
};
Outside expected;

R47_UNTRACED void take(const std::vector<Span>& where) {
    const platform::Vga& vga = platform::vga();
    for (const Span& s : where)
        vga.copy_planes(s.first, s.end - s.first, &expected.planes[s.first]);
}

R47_UNTRACED void snapshot() {
    const platform::Vga& vga = platform::vga();
    vga.copy_planes(0, platform::Vga::visible_bytes, expected.planes.data());
    vga.colour_map(expected.colours);
    expected.changes = vga.change_count();
}

// Above and below the band the page stays as the mode switch left it: a window that shows only
// the band loses nothing. The start is the same for every input, so it is looked at once.
R47_UNTRACED void expect_blank_outside_band() {
    static bool looked = false;
    if (looked) return;
    looked = true;
    for (int row = 0; row < rows; ++row) {
        if (row >= geometry::band.y && row <= geometry::band.bottom()) continue;
        for (int column = 0; column < bytes_per_row; ++column)
            if (expected.planes[static_cast<std::size_t>(row * bytes_per_row + column)] != 0) {
                std::fprintf(stderr, "the start drew outside the band at x %d-%d, y %d\n",
                             column * 8, column * 8 + 7, row);
                std::abort();
            }
    }
}

[[noreturn]] R47_UNTRACED void changed(const char* what, std::uint32_t offset) {
    int row = static_cast<int>(offset) / bytes_per_row;
    int column = static_cast<int>(offset) % bytes_per_row;
    std::fprintf(stderr, "%s changed the screen outside the window at x %d-%d, y %d\n", what,
                 column * 8, column * 8 + 7, row);
    std::abort();
}

R47_UNTRACED void expect_unchanged(const std::vector<Span>& where, const char* what) {
    const platform::Vga& vga = platform::vga();
    if (vga.change_count() == expected.changes) return;
    // A span at a time, copied out of the planes and compared in one go.
    static std::array<std::uint32_t, bytes_per_row * rows> now;
    for (const Span& s : where) {
        std::uint32_t n = s.end - s.first;
        vga.copy_planes(s.first, n, &now[s.first]);
        if (std::memcmp(&now[s.first], &expected.planes[s.first], n * sizeof now[0]) == 0) continue;
        for (std::uint32_t i = s.first; i < s.end; ++i)
            if (now[i] != expected.planes[i]) changed(what, i);
    }
    std::array<std::uint32_t, 16> colours;
    vga.colour_map(colours);
    if (colours != expected.colours) {
        std::fprintf(stderr, "%s changed the palette\n", what);
        std::abort();
    }
}

std::unique_ptr<host::ScriptedHost> scripted;

// One pass as the main loop runs it, checked. The key and selector pictures may change in a
// pass: what they show afterwards is what the next check expects.
bool checked_pass(bool& busy) {
    bool running = app::run_pass(busy);
    expect_unchanged(spans().outside_indicators, "a main-loop pass");
    take(spans().indicators);
    expected.changes = platform::vga().change_count();
    return running;
}

// draw_screen once more on its own, in the state the passes left: not even the key and
// selector pictures may change. Run at the end of an input, where the state has settled.
void checked_draw_screen() {
    screens::draw_screen();
    expect_unchanged(spans().outside_window, "draw_screen");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace in = fuzz_input;
    // The selector position outlives the program in its settings file, which would carry one
    // input's last position into the next: every input starts from a terminal without one.
    std::remove(app::settings_file_name);
    scripted = std::make_unique<host::ScriptedHost>();
    platform::machine_reset(*scripted);
    app::power_on();
    const char* argv[] = {"r47clcd"};
    int exit_code = 0;
    if (app::start(1, argv, exit_code) != app::Started::running) return 0;
    snapshot();
    expect_blank_outside_band();

    // The main loop as the program runs it: after a pass that sent nothing and read no key it
    // halts until a wake-up, so a group of passes goes on only while the program would run
    // them, and the halt hands the waiting events to the machine as it would. A pass redraws
    // everything from the state, so passes the program would not run would tell nothing; and
    // an input may not buy unbounded time with passes it does run.
    constexpr int max_passes = 16;
    int passes = 0;
    bool running = true;
    bool busy = true;  // the program's first pass follows start at once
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
            for (int k = in::passes_of(op); k > 0 && running && passes < max_passes; --k) {
                if (!busy) {
                    platform::halt();
                    if (!platform::wakeup_pending() && !platform::quit_requested()) break;
                }
                running = checked_pass(busy);
                ++passes;
            }
        }
    }
    // However the input ended, one more pass, and draw_screen on its own in the state it left.
    if (running && checked_pass(busy)) checked_draw_screen();
    app::shutdown();
    return 0;
}
