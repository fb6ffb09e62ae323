// The page the terminal shows before the controller speaks, from the program itself on the
// scripted host: what a window, a screen or a screenshot of the real terminal must show.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "app/program.h"
#include "host/pty_pair.h"
#include "host/scripted/scripted_host.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace r47::test {

// The program started on a scripted host in a scratch folder; while it runs, with_it(); then
// its shutdown. False where it did not start.
template <typename WithIt>
bool with_started_program(WithIt with_it) {
    host::ScriptedHost h;
    platform::machine_reset(h);
    app::power_on();
    TempDir dir;
    auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const char* argv[] = {"r47clcd"};
    int code = 0;
    bool running = app::start(1, argv, code) == app::Started::running;
    if (running) {
        with_it();
        app::shutdown();
    }
    std::filesystem::current_path(old);
    return running;
}

inline std::vector<std::uint32_t> settled_page() {
    std::vector<std::uint32_t> page(640 * 480);
    with_started_program([&] {
        bool busy = false;
        for (int i = 0; i < 20; ++i) app::run_pass(busy);
        platform::vga().render_rgb(page.data());
    });
    return page;
}

}  // namespace r47::test
