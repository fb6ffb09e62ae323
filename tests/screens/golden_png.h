// Pictures of colour numbers as palette PNG files: any viewer shows them in the panel's
// colours, and the test reads the colour numbers back exactly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace r47::test {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> colours;  // row after row, colour number 0-15 per pixel

    std::uint8_t at(int x, int y) const { return colours[static_cast<std::size_t>(y) * width + x]; }
};

// 0x00RRGGBB for each colour number.
using Palette = std::array<std::uint32_t, 16>;

// Writes an 8-bit palette PNG; false with a message on failure.
bool write_png(const std::string& path, const Picture& picture, const Palette& palette,
               std::string& error);
// Reads a palette PNG written by write_png (or any 8-bit palette PNG) back into colour numbers.
bool read_png(const std::string& path, Picture& picture, std::string& error);

}  // namespace r47::test
