// Cost of the furniture a screen is built from, drawn on the small PC's VGA model.
#include <benchmark/benchmark.h>

#include "app/program.h"
#include "host/scripted/scripted_host.h"
#include "link/state_image.h"
#include "platform/bios.h"
#include "platform/machine.h"
#include "protocol/protocol.h"
#include "ui/axis_bar.h"
#include "ui/header_panel.h"
#include "ui/list_box.h"
#include "ui/message_line.h"
#include "ui/soft_keys.h"
#include "ui/widgets.h"

namespace {

using namespace r47;

const char* const labels[16] = {"FV=", "X0=", "X1=",  "X2=",  "F1=",  "F2=",  "F3=",  "T1=",
                                "T2=", "T3=", "Oz1=", "Oz2=", "Oz3=", "Oo1=", "Oo2=", "Oo3="};
const char* const values[16] = {"12.500", "0.200", "0.100", "0.020", "150", "80", "20", "2",
                                "3",      "1",     "50",    "60",    "70",  "80", "90", "100"};

struct Machine {
    host::ScriptedHost host;
    Machine() {
        platform::machine_reset(host);
        app::power_on();
        platform::bios_set_video_mode(0x12);
        link::state[protocol::axis_span_end + 2] = 233;
        link::state[protocol::limit_flags] = 0x90;
        link::state[protocol::time_box_enable] = 1;
        link::state[protocol::left_time] = 12;
        link::state[protocol::message_code] = 20;
    }
};

void BM_ListBox(benchmark::State& st) {
    Machine m;
    std::uint8_t scroll = 0;
    for (auto _ : st) ui::draw_list_box(165, 15, 91, 12, labels, values, 16, 12, &scroll, 1);
}
BENCHMARK(BM_ListBox);

void BM_MessageLine(benchmark::State& st) {
    Machine m;
    for (auto _ : st) ui::draw_message_line(16, 0);
}
BENCHMARK(BM_MessageLine);

// Everything a parameter screen draws apart from its own title and pictograms.
void BM_FurnitureScreen(benchmark::State& st) {
    Machine m;
    std::uint8_t scroll = 0;
    for (auto _ : st) {
        ui::draw_canvas_frame();
        ui::draw_title_box_left("P");
        ui::draw_header_panel(3);
        ui::soft_key_labels = {};
        ui::soft_key_labels.upper(0) = "GO TO";
        ui::soft_key_labels.lower(0) = "0";
        ui::apply_time_soft_key();
        ui::draw_soft_keys(ui::soft_key_labels);
        ui::draw_list_box(165, 15, 91, 12, labels, values, 16, 12, &scroll, 1);
        ui::draw_handwheel_marker(141, 63, 1);
        ui::draw_axis_bar_panel(0);
        ui::draw_message_line(16, 0);
    }
}
BENCHMARK(BM_FurnitureScreen);

}  // namespace
