// The window's share of a present: a changed page widened into the window's pixels, at scale 1
// and at the full-screen fit scale of common panels.
#include <benchmark/benchmark.h>

#include <vector>

#include "host/window/page_scaler.h"

namespace {

void present_changed_page(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    r47::host::PageLayout layout =
        w == 640 ? r47::host::PageLayout::whole(w, h, 1) : r47::host::PageLayout::fit(w, h);
    std::vector<std::uint32_t> page(640 * 480);
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = (i / 7 % 16) * 0x101010u;
    std::vector<std::uint8_t> window(static_cast<std::size_t>(w) * h * 4);
    r47::host::PageScaler scaler;
    scaler.set_format({});
    std::vector<r47::host::WindowRect> sent;
    r47::host::PageRect all{0, 0, 640, 480};
    for (auto _ : state) {
        scaler.draw(layout, page.data(), &all, 1, false, window.data(), w * 4, sent);
        benchmark::DoNotOptimize(window.data());
    }
    state.counters["window_px"] =
        static_cast<double>(sent.empty() ? 0 : sent[0].width() * sent[0].height());
}
BENCHMARK(present_changed_page)
    ->Name("present/changed_page")
    ->Args({640, 480})
    ->Args({1280, 800})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
