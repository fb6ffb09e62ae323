// The VGA model at register level: the write modes the program uses, latches, read map select,
// the DAC, mode 12h's colour mapping, and loud failure on what is not modelled.
#include "platform/vga.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "fixture.h"
#include "platform/bios.h"
#include "platform/machine.h"
#include "vga_view.h"

namespace r47::test {

using platform::out16;
using platform::video_read;
using platform::video_write;

namespace {

void gc(std::uint8_t index, std::uint8_t value) {
    out16(0x3CE, static_cast<std::uint16_t>(index | (value << 8)));
}
void map_mask(std::uint8_t value) {
    out16(0x3C4, static_cast<std::uint16_t>(2 | (value << 8)));
}

class VgaModel : public Powered {
  protected:
    void SetUp() override {
        Powered::SetUp();
        platform::bios_set_video_mode(0x12);
    }
    static std::uint32_t planes(std::uint16_t a) { return platform::vga().planes_at(a); }
    // Puts a known word into the planes (write mode 0, all planes from the CPU byte per plane).
    static void poke(std::uint16_t a, std::uint32_t word) {
        gc(5, 0x00);
        gc(1, 0x00);
        gc(8, 0xFF);
        for (int k = 0; k < 4; ++k) {
            map_mask(static_cast<std::uint8_t>(1 << k));
            video_write(a, static_cast<std::uint8_t>(word >> (8 * k)));
        }
        map_mask(0x0F);
    }
};

}  // namespace

struct WriteCase {
    const char* name;
    std::uint32_t before;  // planes at the address before the write
    std::uint8_t mode;     // graphics mode register
    std::uint8_t set_reset;
    std::uint8_t enable_set_reset;
    std::uint8_t bit_mask;
    std::uint8_t map_mask;
    std::uint8_t cpu;  // the byte written
    std::uint32_t expected;
};

TEST_F(VgaModel, WriteModesCombineLatchesSetResetBitMaskAndMapMask) {
    const WriteCase cases[] = {
        // Write mode 0, set/reset on all planes: colour 5 into the masked pixels only.
        {"m0 set/reset colour 5, mask F0", 0x00000000, 0x00, 0x05, 0x0F, 0xF0, 0x0F, 0x00,
         0x00F000F0},
        // Bit mask keeps the latched (not the written-over) pixels.
        {"m0 mask 0x0F keeps latch", 0xFFFFFFFF, 0x00, 0x00, 0x0F, 0x0F, 0x0F, 0xAA, 0xF0F0F0F0},
        // Without enable set/reset the CPU byte goes to every plane.
        {"m0 cpu data", 0x00000000, 0x00, 0x0F, 0x00, 0xFF, 0x0F, 0x3C, 0x3C3C3C3C},
        // Enable set/reset on planes 0 and 1 only: those take set/reset, 2 and 3 the CPU byte.
        {"m0 mixed", 0x00000000, 0x00, 0x01, 0x03, 0xFF, 0x0F, 0x81, 0x818100FF},
        // Map mask: only plane 2 is stored.
        {"m0 map mask plane 2", 0x11223344, 0x00, 0x0F, 0x0F, 0xFF, 0x04, 0x00, 0x11FF3344},
        // Write mode 1 stores the latches, ignoring the CPU byte and bit mask.
        {"m1 latch copy", 0x00000000, 0x01, 0x00, 0x00, 0x00, 0x0F, 0x55, 0xDEADBEEF},
        // Write mode 3: CPU byte AND bit mask selects set/reset against the latch.
        {"m3 cpu & mask", 0x00000000, 0x03, 0x09, 0x00, 0xF0, 0x0F, 0x3C, 0x30000030},
        {"m3 map mask", 0xFFFFFFFF, 0x03, 0x00, 0x0F, 0xFF, 0x01, 0x0F, 0xFFFFFFF0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        poke(100, c.before);
        if (c.mode == 0x01) poke(200, 0xDEADBEEF);
        video_read(c.mode == 0x01 ? 200 : 100);  // load the latches
        gc(5, c.mode);
        gc(0, c.set_reset);
        gc(1, c.enable_set_reset);
        gc(8, c.bit_mask);
        map_mask(c.map_mask);
        video_write(100, c.cpu);
        EXPECT_EQ(planes(100), c.expected);
        map_mask(0x0F);
    }
}

TEST_F(VgaModel, EveryReadLoadsTheLatchesAndReadMapSelectPicksThePlane) {
    poke(10, 0x44332211);
    poke(11, 0x88776655);
    gc(5, 0x00);
    for (std::uint8_t plane = 0; plane < 4; ++plane) {
        gc(4, plane);
        EXPECT_EQ(video_read(10), 0x11 * (plane + 1));
        EXPECT_EQ(platform::vga().latches(), 0x44332211u);
        EXPECT_EQ(video_read(11), 0x55 + 0x11 * plane);
        EXPECT_EQ(platform::vga().latches(), 0x88776655u);
    }
    // Writes never load the latches.
    gc(5, 0x01);
    video_write(12, 0);
    EXPECT_EQ(platform::vga().latches(), 0x88776655u);
    EXPECT_EQ(planes(12), 0x88776655u);
}

TEST_F(VgaModel, DacIndicesAdvanceAfterBlueAndThePixelMaskAndsTheIndex) {
    platform::out(0x3C8, 20);
    const std::uint8_t rgb[] = {1, 2, 3, 4, 5, 0xFF};
    for (auto v : rgb) platform::out(0x3C9, v);
    const auto& dac = platform::vga().dac();
    EXPECT_EQ(dac.entries[20], (std::array<std::uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(dac.entries[21], (std::array<std::uint8_t, 3>{4, 5, 0x3F}));  // 6 bits kept
    EXPECT_EQ(dac.write_index, 22);
    platform::out(0x3C7, 21);
    EXPECT_EQ(platform::in(0x3C9), 4);
    EXPECT_EQ(platform::in(0x3C9), 5);
    EXPECT_EQ(platform::in(0x3C9), 0x3F);
    EXPECT_EQ(platform::in(0x3C9), dac.entries[22][0]);  // next entry
    // Colour 6 shows through entry 20, colours 8-15 through 56-63; the pixel mask ANDs.
    EXPECT_EQ(platform::vga().dac_index_for(6), 20);
    EXPECT_EQ(platform::vga().dac_index_for(7), 7);
    EXPECT_EQ(platform::vga().dac_index_for(8), 56);
    EXPECT_EQ(platform::vga().dac_index_for(15), 63);
    platform::out(0x3C6, 0x00);
    EXPECT_EQ(platform::vga().dac_index_for(15), 0);
}

TEST_F(VgaModel, ModeSetLoadsTheDefaultPaletteAndClearsMemory) {
    poke(5, 0x01020304);
    platform::out(0x3C6, 0x0F);
    platform::bios_set_video_mode(0x12);
    EXPECT_EQ(planes(5), 0u);
    EXPECT_EQ(platform::vga().dac().pixel_mask, 0xFF);
    const auto& e = platform::vga().dac().entries;
    EXPECT_EQ(e[20], (std::array<std::uint8_t, 3>{42, 21, 0}));   // brown
    EXPECT_EQ(e[62], (std::array<std::uint8_t, 3>{63, 63, 21}));  // yellow
    EXPECT_EQ(platform::bios_get_video_mode(), 0x12);
    // Bit 7 keeps memory and reads back.
    poke(5, 0x01020304);
    platform::bios_set_video_mode(0x92);
    EXPECT_EQ(planes(5), 0x01020304u);
    EXPECT_EQ(platform::bios_get_video_mode(), 0x92);
}

TEST_F(VgaModel, ChangeCountCountsChangesOfVisibleValueNotWrites) {
    gc(5, 0x00);
    gc(1, 0x0F);
    gc(0, 0x0F);
    gc(8, 0xFF);
    auto before = platform::vga().change_count();
    video_write(0, 0);
    EXPECT_EQ(platform::vga().change_count(), before + 1);
    video_write(0, 0);      // same value again
    video_write(40000, 0);  // off-screen
    EXPECT_EQ(platform::vga().change_count(), before + 1);
    platform::out(0x3C6, 0xFF);  // unchanged mask
    EXPECT_EQ(platform::vga().change_count(), before + 1);
    platform::out(0x3C6, 0x00);
    EXPECT_EQ(platform::vga().change_count(), before + 2);
}

TEST_F(VgaModel, AWriteAboveThePageLeavesNothingToPresent) {
    std::vector<std::uint32_t> page(640 * 480);
    platform::Vga::ChangedRect rects[platform::Vga::max_changed_rects];
    platform::vga().render_rgb(page.data());
    gc(5, 0x00);
    gc(1, 0x0F);
    gc(0, 0x0F);
    gc(8, 0xFF);
    video_write(40000, 0);  // the canvas lives there, out of sight
    EXPECT_EQ(planes(40000), 0xFFFFFFFFu);
    EXPECT_EQ(platform::vga().render_changed_rects(page.data(), rects), 0);
}

struct RectCase {
    const char* name;
    std::vector<std::uint16_t> bytes;  // visible addresses that change
    int max_presented_per_changed;     // presented pixels at most this many times the changed
};

std::vector<std::uint16_t> block(int col0, int col1, int row0, int row1) {
    std::vector<std::uint16_t> v;
    for (int y = row0; y < row1; ++y)
        for (int x = col0; x < col1; ++x) v.push_back(static_cast<std::uint16_t>(y * 80 + x));
    return v;
}

std::vector<std::uint16_t> joined(std::vector<std::vector<std::uint16_t>> parts) {
    std::vector<std::uint16_t> v;
    for (auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

TEST_F(VgaModel, ChangedRectsCoverEveryChangeWithFewPixelsMoreAndNoOverlap) {
    std::vector<std::uint16_t> scattered, diagonal;
    std::uint32_t seed = 47;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 1103515245u + 12345u;
        scattered.push_back(static_cast<std::uint16_t>((seed >> 8) % platform::Vga::visible_bytes));
    }
    for (int y = 0; y < 480; ++y) diagonal.push_back(static_cast<std::uint16_t>(y * 80 + y / 6));
    const RectCase cases[] = {
        {"one byte", {80 * 7 + 3}, 1},
        {"a glyph cell", block(10, 11, 100, 116), 1},
        {"a number of six digits", block(30, 36, 200, 216), 1},
        {"two fields on the same rows", joined({block(5, 8, 50, 66), block(60, 63, 50, 66)}), 1},
        {"a column of values",
         joined({block(40, 46, 100, 116), block(40, 46, 120, 136), block(40, 46, 140, 156),
                 block(40, 44, 160, 176)}),
         2},
        {"the last bytes of the page", block(70, 80, 470, 480), 1},
        {"the whole page byte by byte", block(0, 80, 0, 480), 1},
        {"300 bytes anywhere", scattered, 0},
        {"a slanting line", diagonal, 0},
    };
    std::vector<std::uint32_t> page(640 * 480), expected(640 * 480);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::bios_set_video_mode(0x12);
        platform::Vga::ChangedRect rects[platform::Vga::max_changed_rects];
        ASSERT_EQ(platform::vga().render_changed_rects(page.data(), rects), 1);  // the mode set
        EXPECT_EQ(platform::vga().render_changed_rects(page.data(), rects), 0);
        gc(5, 0x00);
        gc(1, 0x0F);
        gc(0, 0x0E);
        gc(8, 0xFF);
        for (auto a : c.bytes) video_write(a, 0);
        std::fill(page.begin(), page.end(), 0xDEADBEEF);
        auto changed_before = platform::vga().changed_pixels();
        int n = platform::vga().render_changed_rects(page.data(), rects);
        ASSERT_GE(n, 1);
        ASSERT_LE(n, platform::Vga::max_changed_rects);
        platform::vga().render_rgb(expected.data());
        std::vector<bool> covered(640 * 480);
        long presented = 0;
        for (int i = 0; i < n; ++i) {
            const auto& r = rects[i];
            ASSERT_TRUE(r.x0 < r.x1 && r.y0 < r.y1 && r.x1 <= 640 && r.y1 <= 480);
            EXPECT_EQ(r.x0 % 8, 0);
            EXPECT_EQ(r.x1 % 8, 0);
            presented += (r.x1 - r.x0) * (r.y1 - r.y0);
            for (int y = r.y0; y < r.y1; ++y)
                for (int x = r.x0; x < r.x1; ++x) {
                    EXPECT_FALSE(covered[y * 640 + x]) << "rects overlap at " << x << "," << y;
                    covered[y * 640 + x] = true;
                }
        }
        std::vector<bool> changed(38400);
        for (auto a : c.bytes) changed[a] = true;
        long changed_bytes = std::count(changed.begin(), changed.end(), true);
        EXPECT_EQ(platform::vga().changed_pixels() - changed_before,
                  static_cast<std::uint64_t>(changed_bytes * 8));
        for (int i = 0; i < 640 * 480; ++i) {
            std::uint32_t want = covered[i] ? expected[i] : 0xDEADBEEF;  // nothing outside
            ASSERT_EQ(page[i], want) << "at " << i % 640 << "," << i / 640;
        }
        for (auto a : c.bytes) ASSERT_TRUE(covered[(a / 80) * 640 + (a % 80) * 8]) << a;
        if (c.max_presented_per_changed > 0) {
            EXPECT_LE(presented, c.max_presented_per_changed * changed_bytes * 8);
        }
    }
}

TEST_F(VgaModel, ChangedPixelsAreThePixelsWhoseColourDiffersFromTheRenderBefore) {
    struct Step {
        std::uint16_t address;
        std::uint32_t word;  // planes stored there
    };
    struct Case {
        const char* name;
        std::vector<Step> writes;
        std::uint64_t changed;
    };
    // Each case starts from a page of colour 0 just rendered.
    const Case cases[] = {
        {"a whole byte in every plane", {{100, 0xFFFFFFFF}}, 8},
        {"three pixels of one plane", {{100, 0x000000E0}}, 3},
        {"the same pixel in two planes", {{100, 0x00800080}}, 1},
        {"a byte written and written back", {{100, 0x0000FFFF}, {100, 0}}, 0},
        {"a byte written twice", {{100, 0x000000FF}, {100, 0x0000000F}}, 4},
        {"two bytes of two rows", {{5, 0x01000000}, {85, 0x00000003}}, 3},
    };
    std::vector<std::uint32_t> page(640 * 480);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::bios_set_video_mode(0x12);
        platform::vga().render_rgb(page.data());
        const std::uint64_t before = platform::vga().changed_pixels();
        for (const Step& w : c.writes) poke(w.address, w.word);
        platform::Vga::ChangedRect rects[platform::Vga::max_changed_rects];
        platform::vga().render_changed_rects(page.data(), rects);
        EXPECT_EQ(platform::vga().changed_pixels() - before, c.changed);
        // Counted against what that render showed, not against the page at the mode set.
        poke(100, 0);
        poke(5, 0);
        poke(85, 0);
        const std::uint64_t after = platform::vga().changed_pixels();
        platform::vga().render_changed_rects(page.data(), rects);
        EXPECT_EQ(platform::vga().changed_pixels() - after, c.changed);
    }
}

TEST_F(VgaModel, APaletteChangeIsOneWholePageRect) {
    std::vector<std::uint32_t> page(640 * 480);
    platform::Vga::ChangedRect rects[platform::Vga::max_changed_rects];
    platform::vga().render_changed_rects(page.data(), rects);
    video_write(5, 0);
    platform::out(0x3C8, 0);
    for (int i = 0; i < 3; ++i) platform::out(0x3C9, 10);
    ASSERT_EQ(platform::vga().render_changed_rects(page.data(), rects), 1);
    EXPECT_EQ(rects[0].x0, 0);
    EXPECT_EQ(rects[0].y0, 0);
    EXPECT_EQ(rects[0].x1, 640);
    EXPECT_EQ(rects[0].y1, 480);
    EXPECT_EQ(page[640 * 479 + 639], 0x00282828u);  // colour 0 is now 10/63 grey everywhere
    EXPECT_EQ(platform::vga().render_changed_rects(page.data(), rects), 0);
}

TEST_F(VgaModel, APlaneCopyReadsWhatPlanesAtReadsUpToTheEndOfMemory) {
    poke(0, 0x0A0B0C0D);
    poke(38399, 0x01020304);
    poke(65535, 0xF0E0D0C0);
    std::uint32_t out[3] = {};
    for (std::uint16_t first : {std::uint16_t{0}, std::uint16_t{38397}, std::uint16_t{65533}}) {
        platform::vga().copy_planes(first, 3, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(out[i], planes(static_cast<std::uint16_t>(first + i))) << first << "+" << i;
    }
}

TEST_F(VgaModel, AResetMachineHasTheVgaOfOneJustPoweredOn) {
    poke(5, 0x01020304);
    gc(8, 0x0F);
    platform::out(0x3C6, 0x0F);
    auto other = std::make_unique<host::ScriptedHost>();
    platform::machine_reset(*other);
    const platform::Vga& vga = platform::vga();
    EXPECT_EQ(planes(5), 0u);
    EXPECT_EQ(VgaView::graphics(vga).bit_mask, 0xFF);
    EXPECT_EQ(vga.dac().pixel_mask, 0xFF);
    EXPECT_EQ(vga.mode(), 0x03);
    EXPECT_EQ(vga.counters().port_writes, 0u);
    platform::Vga fresh;
    fresh.reset_for_mode(0x03, false);
    EXPECT_EQ(vga.change_count(), fresh.change_count());
    host = std::move(other);
}

using VgaModelDeath = VgaModel;

TEST_F(VgaModelDeath, APlaneCopyBeyondVideoMemoryFails) {
    std::uint32_t out[4];
    EXPECT_DEATH(platform::vga().copy_planes(65534, 4, out), "beyond video memory");
}

TEST_F(VgaModelDeath, UnmodelledRegisterValuesFailLoudly) {
    EXPECT_DEATH(gc(5, 0x02), "write mode 2");
    EXPECT_DEATH(gc(5, 0x08), "read mode 1");
    EXPECT_DEATH(gc(3, 0x18), "function");
    EXPECT_DEATH(gc(3, 0x01), "rotation");
    EXPECT_DEATH(out16(0x3C4, 0x0001), "sequencer");
    EXPECT_DEATH(platform::out(0x3D4, 0), "unmapped port");
}

}  // namespace r47::test
