// Writes the whole panel as the operator sees it, in every state of its pictures, to PPM files
// in the given folder: every knob position with the keys up, and each key held down; the
// start-up emblem stands in the window throughout.
//
//     r47panel_images <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "app/program.h"
#include "gfx/panel.h"
#include "gfx/pictures.h"
#include "host/scripted/scripted_host.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace {

bool write_ppm(const std::string& path) {
    using r47::platform::Vga;
    std::vector<std::uint32_t> rgb(Vga::width * Vga::height);
    r47::platform::vga().render_rgb(rgb.data());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", Vga::width, Vga::height);
    for (std::uint32_t p : rgb) {
        const unsigned char bytes[3] = {static_cast<unsigned char>(p >> 16),
                                        static_cast<unsigned char>(p >> 8),
                                        static_cast<unsigned char>(p)};
        std::fwrite(bytes, 1, 3, f);
    }
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: r47panel_images <folder>\n");
        return 2;
    }
    std::string folder = argv[1];
    r47::host::ScriptedHost host;
    r47::platform::machine_reset(host);
    r47::app::power_on();
    if (r47::gfx::panel_start() != 0) return 1;
    r47::gfx::clear_canvas(14);
    r47::gfx::draw_mono_bitmap(7, 22, r47::gfx::splash_bitmap);
    r47::gfx::copy_canvas_to_screen();
    bool ok = true;
    for (int knob = 0; knob < 5; ++knob) {
        r47::gfx::update_panel_indicators(0, 0, 0, 0, static_cast<std::uint16_t>(knob));
        ok = write_ppm(folder + "/panel_knob" + std::to_string(knob) + ".ppm") && ok;
    }
    for (int key = 0; key < 4; ++key) {
        std::uint16_t down[4] = {0, 0, 0, 0};
        down[key] = 1;
        r47::gfx::update_panel_indicators(down[0], down[1], down[2], down[3], 2);
        ok = write_ppm(folder + "/panel_F" + std::to_string(key + 1) + "_pressed.ppm") && ok;
    }
    r47::gfx::panel_stop();
    if (!ok) std::fprintf(stderr, "r47panel_images: could not write into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
