// The cell store: 8-pixel cells in packed form (4 bits a pixel), addressed by one 16-bit index
// that covers the canvas and four 64 KB banks, with a raster write that combines a cell with
// what is there.
//
// No screen draws through the banks, but they stay: the panel start takes all four from the heap
// before it touches the display, and they are the program's whole start-up memory demand. A PC
// without room for them ends with "Malo pameti" and exit code 10, as the terminal always has.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/primitives.h"

namespace r47::gfx {

// Bits 4i to 4i + 3 hold the colour of pixel 7 - i: the most significant nibble is leftmost.
using Cell = std::uint32_t;
// 0-9,599: the canvas, row by row, 40 cells a row. 9,600-65,535: element i mod 16,384 of
// bank i div 16,384 (the first 9,600 elements of bank 0 are shadowed by the canvas).
using CellIndex = std::uint16_t;

inline constexpr CellIndex canvas_cells = 9600;
inline constexpr std::size_t bank_cells = 16384;
// Each bank is one heap request; the array starts at the first 16-byte boundary inside it.
inline constexpr std::size_t bank_request_bytes = 65600;

enum class RasterMode : std::uint8_t { copy = 0, xor_colour = 1, pattern = 2, single_pixel = 3 };

// What the caller sets before each write_cell.
struct RasterRegisters {
    Cell source;              // the cell mode copy stores; read_cell leaves its value here
    std::uint8_t foreground;  // colour, bits 0-3
    std::uint8_t background;  // bit 7: transparent; bits 0-3: colour
    std::uint8_t pixel_mask;  // bit 7 = leftmost pixel; pixels outside keep their colour
    std::uint8_t mode;        // bits 4-5: RasterMode; bits 0-2: pattern rotation
};
extern RasterRegisters raster;

extern void* cell_bank_block[4];
extern Cell* cell_bank[4];

// Bit k of nibble i of the packed cell is bit i of plane byte k; the two are exact inverses.
Cell planar_to_packed(PlaneCell planes);
PlaneCell packed_to_planar(Cell cell);

// Video address of a canvas cell.
constexpr std::uint16_t canvas_cell_address(CellIndex index) {
    return static_cast<std::uint16_t>(canvas_base + row_pitch * (index / 40) + index % 40);
}

Cell read_cell(CellIndex index);
// The pattern byte is used by modes pattern and single_pixel only.
void write_cell(CellIndex index, std::uint8_t pattern);

// The four banks, taken in the order 0-3. 0 on success; otherwise the banks already taken are
// given back and the result is 1.
int cell_banks_allocate();
void cell_banks_free();

void cells_power_on();

}  // namespace r47::gfx
