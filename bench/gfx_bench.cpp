// The per-pass cost of showing a screen: the canvas cleared and copied into the window through
// the VGA model, and the host's conversion of a changed visible page into RGB pixels.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/program.h"
#include "gfx/panel.h"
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

}  // namespace
