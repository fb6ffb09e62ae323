#include "gfx/cells.h"

#include <cstdint>

#include "gfx_fixture.h"

namespace r47::test {

TEST(CellConversions, PackedAndPlaneFormsAreExactInverses) {
    const std::pair<gfx::PlaneCell, gfx::Cell> pairs[] = {
        {0x00000000u, 0x00000000u}, {0x0000FF00u, 0x22222222u}, {0xFFFFFF00u, 0xEEEEEEEEu},
        {0x00000080u, 0x10000000u}, {0x00000001u, 0x00000001u}, {0x80000000u, 0x80000000u},
        {0x0F0F0F0Fu, 0x0000FFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (auto [planes, packed] : pairs) {
        EXPECT_EQ(gfx::planar_to_packed(planes), packed) << std::hex << planes;
        EXPECT_EQ(gfx::packed_to_planar(packed), planes) << std::hex << packed;
    }
    std::uint32_t v = 1;
    for (int i = 0; i < 20000; ++i) {
        v ^= v << 13;
        v ^= v >> 17;
        v ^= v << 5;
        ASSERT_EQ(gfx::packed_to_planar(gfx::planar_to_packed(v)), v);
        ASSERT_EQ(gfx::planar_to_packed(gfx::packed_to_planar(v)), v);
    }
}

using CellStore = PanelOn;

TEST_F(CellStore, BanksAreAlignedInsideTheirBlocks) {
    for (int b = 0; b < 4; ++b) {
        auto block = reinterpret_cast<std::uintptr_t>(gfx::cell_bank_block[b]);
        auto bank = reinterpret_cast<std::uintptr_t>(gfx::cell_bank[b]);
        EXPECT_EQ(bank % 16, 0u);
        EXPECT_GE(bank, block);
        EXPECT_LE(bank + gfx::bank_cells * sizeof(gfx::Cell), block + gfx::bank_request_bytes);
    }
}

TEST_F(CellStore, IndicesReachTheCanvasAndTheBanks) {
    EXPECT_EQ(gfx::canvas_cell_address(0), 40000);
    EXPECT_EQ(gfx::canvas_cell_address(41), 40081);
    EXPECT_EQ(gfx::canvas_cell_address(9599), 40000 + 80 * 239 + 39);
    const std::pair<gfx::CellIndex, int> bank_cells[] = {{9600, 0},  {16383, 0}, {16384, 1},
                                                         {32768, 2}, {49152, 3}, {65535, 3}};
    gfx::raster.mode = 0x00;
    gfx::raster.pixel_mask = 0xFF;
    for (auto [index, bank] : bank_cells) {
        gfx::raster.source = 0xC0DE0000u | index;
        gfx::write_cell(index, 0);
        EXPECT_EQ(gfx::cell_bank[bank][index % 16384], 0xC0DE0000u | index) << index;
        EXPECT_EQ(gfx::read_cell(index), 0xC0DE0000u | index);
    }
    // A canvas cell is stored in the planes, in plane form.
    gfx::raster.source = 0x12345678u;
    gfx::write_cell(41, 0);
    EXPECT_EQ(platform::vga().planes_at(40081), gfx::packed_to_planar(0x12345678u));
    gfx::raster.source = 0;
    EXPECT_EQ(gfx::read_cell(41), 0x12345678u);
    EXPECT_EQ(gfx::raster.source, 0x12345678u);  // read_cell leaves the value for a copy
}

TEST_F(CellStore, RasterModesCombineWithWhatIsThere) {
    struct Case {
        const char* what;
        std::uint8_t mode, foreground, background, mask, pattern;
        gfx::Cell source, old, want;
    };
    const Case cases[] = {
        {"copy, all pixels", 0x00, 0, 0, 0xFF, 0, 0x12345678u, 0xAAAAAAAAu, 0x12345678u},
        {"copy, left half", 0x00, 0, 0, 0xF0, 0, 0x12345678u, 0xAAAAAAAAu, 0x1234AAAAu},
        {"copy, no pixels", 0x00, 0, 0, 0x00, 0, 0x12345678u, 0xAAAAAAAAu, 0xAAAAAAAAu},
        {"xor, right half", 0x10, 5, 0, 0x0F, 0, 0, 0x11111111u, 0x11114444u},
        {"xor, all", 0x10, 15, 0, 0xFF, 0, 0, 0x0123456Fu, 0xFEDCBA90u},
        {"pattern, opaque", 0x20, 3, 7, 0xFF, 0xF0, 0, 0xAAAAAAAAu, 0x33337777u},
        {"pattern, rotated 4", 0x24, 3, 7, 0xFF, 0xF0, 0, 0xAAAAAAAAu, 0x77773333u},
        {"pattern, rotated 1", 0x21, 3, 7, 0xFF, 0x81, 0, 0xAAAAAAAAu, 0x33777777u},
        {"pattern, transparent", 0x20, 3, 0x87, 0xFF, 0xF0, 0, 0xAAAAAAAAu, 0x3333AAAAu},
        {"pattern, masked", 0x20, 3, 7, 0x3C, 0xF0, 0, 0xAAAAAAAAu, 0xAA3377AAu},
        {"one pixel, opaque", 0x30, 9, 1, 0xFF, 10, 0, 0xAAAAAAAAu, 0x11911111u},
        {"one pixel, transparent", 0x30, 9, 0x81, 0xFF, 2, 0, 0xAAAAAAAAu, 0xAA9AAAAAu},
        {"one pixel, masked out", 0x30, 9, 0x81, 0xDF, 2, 0, 0xAAAAAAAAu, 0xAAAAAAAAu},
    };
    // The same on a canvas cell (through the planes) and on a bank cell.
    for (gfx::CellIndex index : {gfx::CellIndex{1234}, gfx::CellIndex{40000}}) {
        for (const Case& c : cases) {
            gfx::raster.mode = 0x00;
            gfx::raster.pixel_mask = 0xFF;
            gfx::raster.source = c.old;
            gfx::write_cell(index, 0);
            gfx::raster = {c.source, c.foreground, c.background, c.mask, c.mode};
            gfx::write_cell(index, c.pattern);
            EXPECT_EQ(gfx::read_cell(index), c.want)
                << c.what << " at " << index << std::hex << ": " << gfx::read_cell(index);
        }
    }
}

}  // namespace r47::test
