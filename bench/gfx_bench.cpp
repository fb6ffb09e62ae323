// The per-pass cost of showing a screen: the canvas cleared and copied into the window through
// the VGA model, and the host's conversion of a changed visible page into RGB pixels.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/program.h"
#include "gfx/panel.h"
#include "gfx/primitives.h"
#include "host/scripted/scripted_host.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace {

struct PanelUp {
    r47::host::ScriptedHost host;
    PanelUp() {
        r47::platform::machine_reset(host);
        r47::app::power_on();
        r47::gfx::panel_start();
        r47::gfx::update_panel_indicators(0, 0, 0, 0, 0);
    }
    ~PanelUp() { r47::gfx::panel_stop(); }
};

void clear_and_copy_canvas(benchmark::State& state) {
    PanelUp panel;
    std::uint8_t colour = 0;
    for (auto _ : state) {
        r47::gfx::clear_canvas(colour);
        r47::gfx::copy_canvas_to_screen();
        colour = static_cast<std::uint8_t>((colour + 1) & 0x0F);
    }
    benchmark::DoNotOptimize(r47::platform::vga().planes_at(9602));
}
BENCHMARK(clear_and_copy_canvas)->Unit(benchmark::kMicrosecond);

void render_changed_page(benchmark::State& state) {
    PanelUp panel;
    std::vector<std::uint32_t> rgb(r47::platform::Vga::width * r47::platform::Vga::height);
    std::uint8_t colour = 0;
    for (auto _ : state) {
        state.PauseTiming();
        r47::gfx::clear_canvas(colour);
        r47::gfx::copy_canvas_to_screen();
        colour = static_cast<std::uint8_t>((colour + 1) & 0x0F);
        state.ResumeTiming();
        r47::platform::vga().render_rgb(rgb.data());
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(render_changed_page)->Unit(benchmark::kMicrosecond);

// A pass that changes one number on the panel: the rectangles built from the changed bytes
// and only their pixels converted.
void render_changed_rects_of_a_number(benchmark::State& state) {
    PanelUp panel;
    std::vector<std::uint32_t> rgb(r47::platform::Vga::width * r47::platform::Vga::height);
    r47::platform::Vga::ChangedRect rects[r47::platform::Vga::max_changed_rects];
    r47::platform::vga().render_changed_rects(rgb.data(), rects);
    std::uint8_t colour = 0;
    for (auto _ : state) {
        state.PauseTiming();
        r47::gfx::fill_box(100, 50, 147, 65, colour);  // six digits' cells of the canvas
        r47::gfx::copy_canvas_to_screen();
        colour = static_cast<std::uint8_t>((colour + 1) & 0x0F);
        state.ResumeTiming();
        benchmark::DoNotOptimize(r47::platform::vga().render_changed_rects(rgb.data(), rects));
    }
}
BENCHMARK(render_changed_rects_of_a_number)->Unit(benchmark::kMicrosecond);

}  // namespace
