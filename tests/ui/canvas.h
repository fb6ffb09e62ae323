// Widget tests look at the canvas: colour numbers of single pixels, and regions compared with
// what the text operations draw for the texts a widget should show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fixture.h"
#include "gfx/primitives.h"
#include "link/state_image.h"
#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace r47::test {

// Colour number of a canvas pixel, read from the planes without touching the latches.
inline std::uint8_t canvas_pixel(int x, int y) {
    const std::uint32_t cell =
        platform::vga().planes_at(static_cast<std::uint16_t>(gfx::canvas_base + 80 * y + x / 8));
    const int bit = 7 - x % 8;
    std::uint8_t colour = 0;
    for (int plane = 0; plane < 4; ++plane)
        colour |= static_cast<std::uint8_t>(((cell >> (8 * plane + bit)) & 1u) << plane);
    return colour;
}

struct Region {
    int x1, y1, x2, y2;
    std::vector<std::uint8_t> colours;

    bool operator==(const Region&) const = default;
    // True when some pixel differs from the first one.
    bool has_ink() const {
        for (auto c : colours)
            if (c != colours.front()) return true;
        return false;
    }
};

inline Region capture(int x1, int y1, int x2, int y2) {
    Region r{x1, y1, x2, y2, {}};
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) r.colours.push_back(canvas_pixel(x, y));
    return r;
}

// First differing pixel, for failure messages.
inline std::string first_difference(const Region& a, const Region& b) {
    const int w = a.x2 - a.x1 + 1;
    for (std::size_t i = 0; i < a.colours.size() && i < b.colours.size(); ++i)
        if (a.colours[i] != b.colours[i])
            return "(" + std::to_string(a.x1 + static_cast<int>(i) % w) + ", " +
                   std::to_string(a.y1 + static_cast<int>(i) / w) +
                   "): " + std::to_string(a.colours[i]) + " vs " + std::to_string(b.colours[i]);
    return "none";
}

// A part of the canvas (by default its visible 320 x 240) as a PPM file, for looking at what a
// test drew.
void save_canvas_ppm(const std::string& path, int x1 = 0, int y1 = 0, int x2 = 319, int y2 = 239);

// A powered-on program in display mode 12h with a canvas of one colour.
class CanvasTest : public Powered {
  protected:
    void SetUp() override {
        Powered::SetUp();
        platform::bios_set_video_mode(0x12);
        clear(14);
    }
    static void clear(std::uint8_t colour) { gfx::fill_box(0, 0, 319, 239, colour); }
    static void put_s24(std::size_t offset, std::int32_t v) {
        link::state[offset] = static_cast<std::uint8_t>(v >> 16);
        link::state[offset + 1] = static_cast<std::uint8_t>(v >> 8);
        link::state[offset + 2] = static_cast<std::uint8_t>(v);
    }
};

}  // namespace r47::test
