// The VGA model's sequencer and graphics controller as their data sheet lays them out, read
// straight from its register file. The program only reaches them through the ports; a test
// reads them here to see what a port write left behind without another port access.
#pragma once

#include <cstdint>

#include "platform/vga.h"

namespace r47::test {

struct VgaView {
    // Sequencer registers the program programs.
    struct Sequencer {
        std::uint8_t index = 0;
        std::uint8_t map_mask = 0x0F;  // bits 0-3: write enable for plane p
    };
    // Graphics controller, index 0-8.
    struct GraphicsController {
        std::uint8_t index = 0;
        std::uint8_t set_reset = 0;            // 0: bits 0-3 per-plane fill bit
        std::uint8_t enable_set_reset = 0;     // 1: bits 0-3 plane takes set/reset in write mode 0
        std::uint8_t colour_compare = 0;       // 2: read mode 1 only (not implemented)
        std::uint8_t data_rotate = 0;          // 3: bits 0-2 rotate, 3-4 function; only 0 allowed
        std::uint8_t read_map_select = 0;      // 4: bits 0-1 plane for read mode 0
        std::uint8_t mode = 0;                 // 5: bits 0-1 write mode, bit 3 read mode
        std::uint8_t miscellaneous = 0x05;     // 6: bit 0 graphics, bits 2-3 memory map
        std::uint8_t colour_dont_care = 0x0F;  // 7: read mode 1 only
        std::uint8_t bit_mask = 0xFF;          // 8: 1 = processed value, 0 = latch
    };

    static Sequencer sequencer(const platform::Vga& vga) {
        return {static_cast<std::uint8_t>(vga.seq_index_),
                static_cast<std::uint8_t>(vga.map_mask_)};
    }

    static GraphicsController graphics(const platform::Vga& vga) {
        auto b = [&vga](int i) { return static_cast<std::uint8_t>(vga.gc_[i]); };
        GraphicsController g;
        g.index = static_cast<std::uint8_t>(vga.gc_index_);
        g.set_reset = b(0);
        g.enable_set_reset = b(1);
        g.colour_compare = b(2);
        g.data_rotate = b(3);
        g.read_map_select = b(4);
        g.mode = b(5);
        g.miscellaneous = b(6);
        g.colour_dont_care = b(7);
        g.bit_mask = b(8);
        return g;
    }
};

}  // namespace r47::test
