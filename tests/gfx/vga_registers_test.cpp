// The register pairs the drawing code writes reach the VGA model as index and data, read back
// through the ports and the data-sheet view, and a map mask limits the very next write.
#include "gfx/vga_registers.h"

#include "gfx_fixture.h"
#include "vga_view.h"

namespace r47::test {

using VgaRegisters = Powered;

TEST_F(VgaRegisters, PairsReadBackThroughPortsAndView) {
    struct Case {
        std::uint16_t port;
        std::uint8_t index, value, reads_back;
    };
    const Case cases[] = {
        {0x3C4, 2, 0x3A, 0x0A}, {0x3CE, 0, 0x17, 0x07}, {0x3CE, 1, 0x0F, 0x0F},
        {0x3CE, 4, 0x02, 0x02}, {0x3CE, 5, 0x03, 0x03}, {0x3CE, 6, 0x01, 0x01},
        {0x3CE, 8, 0x5A, 0x5A},
    };
    for (const Case& c : cases) {
        platform::out16(c.port, static_cast<std::uint16_t>(c.index | c.value << 8));
        EXPECT_EQ(platform::in(c.port), c.index);
        EXPECT_EQ(platform::in(static_cast<std::uint16_t>(c.port + 1)), c.reads_back)
            << std::hex << c.port << " index " << int(c.index);
    }
    const auto g = VgaView::graphics(platform::vga());
    EXPECT_EQ(g.set_reset, 0x07);
    EXPECT_EQ(g.read_map_select, 0x02);
    EXPECT_EQ(g.mode, 0x03);
    EXPECT_EQ(g.bit_mask, 0x5A);
    EXPECT_EQ(VgaView::sequencer(platform::vga()).map_mask, 0x0A);
    // The BIOS mode set puts its own values back.
    platform::vga().reset_for_mode(0x12, false);
    EXPECT_EQ(VgaView::graphics(platform::vga()).bit_mask, 0xFF);
    EXPECT_EQ(VgaView::graphics(platform::vga()).miscellaneous, 0x05);
    EXPECT_EQ(VgaView::sequencer(platform::vga()).map_mask, 0x0F);
}

TEST_F(VgaRegisters, MapMaskLimitsTheNextWrite) {
    gfx::solid_write_setup(15);
    gfx::set_graphics(gfx::bit_mask_index, 0xFF);
    gfx::set_map_mask(0x04);
    platform::video_write(100, 0);
    EXPECT_EQ(platform::vga().planes_at(100), 0x00FF0000u);
    gfx::set_map_mask(0x09);
    platform::video_write(100, 0);
    EXPECT_EQ(platform::vga().planes_at(100), 0xFFFF00FFu);
}

}  // namespace r47::test
