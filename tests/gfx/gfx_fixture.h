// The panel brought up on a fresh machine, and small readers of what the planes hold.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fixture.h"
#include "gfx/panel.h"
#include "gfx/primitives.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace r47::test {

// Colour of canvas pixel (x, y), read from the planes without touching the latches.
inline std::uint8_t canvas_colour(int x, int y) {
    std::uint32_t cell =
        platform::vga().planes_at(static_cast<std::uint16_t>(gfx::canvas_base + 80 * y + x / 8));
    unsigned bit = 7u - static_cast<unsigned>(x % 8);
    std::uint8_t c = 0;
    for (int k = 0; k < 4; ++k)
        c = static_cast<std::uint8_t>(c | (((cell >> (8 * k + bit)) & 1u) << k));
    return c;
}

inline std::uint8_t screen_colour(int x, int y) {
    return platform::vga().colour_at(x, y);
}

// Eight pixels of one colour in plane form.
constexpr std::uint32_t solid_cell(std::uint8_t colour) {
    std::uint32_t cell = 0;
    for (int k = 0; k < 4; ++k)
        if (colour & (1u << k)) cell |= 0xFFu << (8 * k);
    return cell;
}

// Legal but wrong register values, so an operation that leaves out part of its own setup
// draws the wrong thing.
inline void scramble_registers() {
    platform::out16(0x3C4, 0x0502);  // map mask: planes 0 and 2 only
    platform::out16(0x3CE, 0x0105);  // write mode 1
    platform::out16(0x3CE, 0x0A00);  // set/reset 10
    platform::out16(0x3CE, 0x0001);  // enable set/reset off
    platform::out16(0x3CE, 0x0008);  // bit mask: nothing
    platform::out16(0x3CE, 0x0304);  // read plane 3
    platform::out16(0x3CE, 0x0506);  // miscellaneous as the BIOS leaves it
    platform::video_read(12345);     // some other byte in the latches
}

class PanelOn : public Powered {
  protected:
    void SetUp() override {
        Powered::SetUp();
        ASSERT_EQ(gfx::panel_start(), 0);
    }
    void TearDown() override { gfx::panel_stop(); }
};

// A fresh empty directory as the current directory for the test's files.
class InTempDir {
  public:
    InTempDir() {
        old_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "r47gfx-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        std::filesystem::current_path(dir_);
    }
    ~InTempDir() {
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    InTempDir(const InTempDir&) = delete;
    InTempDir& operator=(const InTempDir&) = delete;

  private:
    std::filesystem::path old_;
    std::filesystem::path dir_;
};

}  // namespace r47::test
