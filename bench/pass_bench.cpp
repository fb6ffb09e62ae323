// The main loop's work for a representative state of every screen, three ways:
//   pass/     a pass of the terminal's own loop (indicators, transmitter, apply_frame, the
//             screen's bookkeeping) with the frame unchanged, as a controller resending its
//             state costs it: nothing to draw;
//   resent/   the same with the frame received again on every pass, unchanged: the link's own
//             work for a frame;
//   changed/  the same with a value of the frame changed on every pass, as under a flood: the
//             screen runs without its pixels;
//   picture/  the picture itself (draw_screen with the canvas copy), as drawn once before a
//             wait when something changed;
// with what each costs on the VGA: port writes and video memory accesses, and what those would
// take on an ISA VGA card at about 1 µs per access.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/program.h"
#include "host/scripted/fields.h"
#include "host/scripted/scripted_host.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "screens/dispatcher.h"

namespace {

using namespace r47;

struct State {
    const char* name;
    const char* fields;
    const char* types;  // frames sent, in order (the last one is re-applied every pass)
};

constexpr const char* base =
    "override_percent 100, axis_span_end 50, limit_right_1 12, limit_left_1 -12, "
    "limit_right_2 20, limit_left_2 -20, position_value 92.627, last_value -2.999, "
    "FV 123.456, X0 0.3, X1 0.1, X2 0.02, F1 150, F2 80, F3 20, T1 2, T2 3, T3 5, "
    "group_slot_0 Pgm0, group_slot_1 Pgm3, group_slot_2 AB, TP 80, ABI 5, KAUD 2, NXD 3, "
    "P1 10, P2 12, P3 40";

const std::vector<State>& states() {
    static const std::vector<State> s = {
        {"manual_0", "screen_number 0", "U"},
        {"dressing_run_1", "screen_number 1, cycle_step 2", "XU"},
        {"setup_3", "screen_number 3, screen_item 5, cursor 1", "U"},
        {"setup_params_3", "screen_number 3, screen_item 32, cursor 7", "VU"},
        {"setup_speed_5", "screen_number 5, setup_byte 0x35", "U"},
        {"a_cycle_run_6", "screen_number 6, cycle_step 2, limit_flags 0x80", "U"},
        {"value_8", "screen_number 8, setup_value 42.5", "U"},
        {"adj_dia_11", "screen_number 11, setup_byte 0xF0", "U"},
        {"question_12", "screen_number 12, message_code 115", "U"},
        {"group_edit_14", "screen_number 14, cursor 2, screen_flags 1", "WU"},
        {"group_run_16", "screen_number 16", "WU"},
        {"p_cycle_run_21", "screen_number 21, cycle_step 3", "U"},
        {"diagnostic_22", "screen_number 22", "U"},
        {"p_program_26", "screen_number 26, screen_item 3, cursor 7, message_code 105", "U"},
        {"p_program_run_27", "screen_number 27, screen_item 3, cycle_step 3", "U"},
        {"p_cycle_28", "screen_number 28, cursor 3", "U"},
        {"go_29", "screen_number 29", "U"},
        {"a_cycle_31", "screen_number 31, cursor 4", "U"},
        {"a_program_run_32", "screen_number 32, screen_item 5, program_flags 1, cycle_step 10",
         "U"},
        {"a_program_33", "screen_number 33, screen_item 5, program_flags 1, cursor 3", "U"},
        {"dressing_38", "screen_number 38, cursor 1", "XU"},
        {"unknown_40", "screen_number 40", "U"},
        {"waiting_255", "screen_number 255", "U"},
    };
    return s;
}

enum class Work { pass, resent, changed, picture };

struct Bench {
    const State* state;
    Work work;
};

void measure(benchmark::State& st, Bench b) {
    const State* s = b.state;
    host::ScriptedHost h;
    platform::machine_reset(h);
    app::power_on();
    const char* args[] = {"r47bench"};
    int code = 0;
    if (app::start(1, args, code) != app::Started::running) {
        st.SkipWithError("start-up failed");
        return;
    }
    host::Image image{};
    std::string error;
    if (!host::apply_fields(image, base, error) || !host::apply_fields(image, s->fields, error)) {
        st.SkipWithError(error.c_str());
        return;
    }
    for (const char* t = s->types; *t; ++t) h.serial_bytes(1, host::build_frame(image, *t));
    bool busy = false;
    for (int i = 0; i < 8; ++i) app::run_pass(busy);  // frames in, start-up messages out
    // Two last frames that differ in the last value, for the passes that change it.
    const char last = s->types[std::char_traits<char>::length(s->types) - 1];
    std::vector<std::uint8_t> frames[2];
    for (int i = 0; i < 2; ++i) {
        host::Image other = image;
        host::apply_fields(other, i ? "last_value 1.25" : "last_value 2.5", error);
        frames[i] = host::build_frame(other, last);
    }
    auto& vga = platform::vga();
    vga.reset_counters();
    std::uint64_t passes = 0;
    for (auto _ : st) {
        switch (b.work) {
            case Work::pass:
                app::run_pass(busy, false);
                break;
            case Work::resent:
                h.serial_bytes(1, frames[0]);
                app::run_pass(busy, false);
                break;
            case Work::changed:
                h.serial_bytes(1, frames[passes & 1]);
                app::run_pass(busy, false);
                break;
            case Work::picture:
                screens::draw_screen();
                break;
        }
        ++passes;
    }
    const auto& c = vga.counters();
    double per = passes ? 1.0 / static_cast<double>(passes) : 0;
    st.counters["port_writes"] = static_cast<double>(c.port_writes) * per;
    st.counters["mem_accesses"] = static_cast<double>(c.memory_reads + c.memory_writes) * per;
    // An ISA VGA card: about 1 µs for each port write and each video memory access.
    st.counters["isa_ms"] =
        static_cast<double>(c.port_writes + c.memory_reads + c.memory_writes) * per / 1000.0;
    app::shutdown();
}

const bool registered = [] {
    for (const auto& [name, work] :
         {std::pair{"pass/", Work::pass}, std::pair{"resent/", Work::resent},
          std::pair{"changed/", Work::changed}, std::pair{"picture/", Work::picture}})
        for (const auto& s : states())
            benchmark::RegisterBenchmark((std::string(name) + s.name).c_str(), measure,
                                         Bench{&s, work})
                ->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
