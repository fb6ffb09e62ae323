#include "ui/canvas.h"

#include <array>
#include <cstdio>

#include "gfx/display_mode.h"

namespace r47::test {

void save_canvas_ppm(const std::string& path, int x1, int y1, int x2, int y2) {
    // The panel's own colours, whatever the DAC holds in the test.
    std::array<std::uint32_t, 16> rgb{};
    for (int c = 0; c < 16; ++c) {
        std::uint32_t v = 0;
        for (int k = 0; k < 3; ++k) v = v << 8 | (gfx::panel_palette[3 * c + k] * 255u / 63u);
        rgb[static_cast<std::size_t>(c)] = v;
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    std::fprintf(f, "P6\n%d %d\n255\n", x2 - x1 + 1, y2 - y1 + 1);
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            const std::uint32_t c = rgb[canvas_pixel(x, y)];
            const unsigned char px[3] = {static_cast<unsigned char>(c >> 16),
                                         static_cast<unsigned char>(c >> 8),
                                         static_cast<unsigned char>(c)};
            std::fwrite(px, 1, 3, f);
        }
    std::fclose(f);
}

}  // namespace r47::test
