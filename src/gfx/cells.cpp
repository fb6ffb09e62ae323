#include "gfx/cells.h"

#include <cstdint>
#include <cstring>

#include "platform/dos.h"

namespace r47::gfx {

RasterRegisters raster = {};
void* cell_bank_block[4] = {};
Cell* cell_bank[4] = {};

namespace {

// Each mask bit widened to the nibble of its pixel (mask bit b is nibble b).
constexpr Cell nibble_mask(std::uint8_t mask) {
    Cell m = 0;
    for (int b = 0; b < 8; ++b)
        if (mask & (1u << b)) m |= Cell{0xF} << (4 * b);
    return m;
}

constexpr Cell repeated(std::uint8_t colour) {
    return (colour & 0x0Fu) * 0x11111111u;
}

Cell& bank_element(CellIndex index) {
    return cell_bank[index / bank_cells][index % bank_cells];
}

Cell stored_cell(CellIndex index) {
    if (index < canvas_cells) return planar_to_packed(read_cell_planes(canvas_cell_address(index)));
    return bank_element(index);
}

std::uint8_t rotate_right(std::uint8_t value, unsigned count) {
    count &= 7u;
    return static_cast<std::uint8_t>((value >> count) | (value << ((8u - count) & 7u)));
}

// Modes pattern and single_pixel: pixels with a 1 in p take the foreground, the others the
// background, unless the background is transparent.
Cell painted(Cell old, std::uint8_t p) {
    bool transparent = (raster.background & 0x80) != 0;
    auto written = static_cast<std::uint8_t>((p | (transparent ? 0x00 : 0xFF)) & raster.pixel_mask);
    Cell ink = nibble_mask(p);
    Cell colours = (repeated(raster.foreground) & ink) | (repeated(raster.background) & ~ink);
    Cell w = nibble_mask(written);
    return (colours & w) | (old & ~w);
}

}  // namespace

Cell planar_to_packed(PlaneCell planes) {
    Cell cell = 0;
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 8; ++i)
            if ((planes >> (8 * k + i)) & 1u) cell |= Cell{1} << (4 * i + k);
    return cell;
}

PlaneCell packed_to_planar(Cell cell) {
    PlaneCell planes = 0;
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 8; ++i)
            if ((cell >> (4 * i + k)) & 1u) planes |= PlaneCell{1} << (8 * k + i);
    return planes;
}

Cell read_cell(CellIndex index) {
    raster.source = stored_cell(index);
    return raster.source;
}

void write_cell(CellIndex index, std::uint8_t pattern) {
    Cell old = stored_cell(index);
    Cell m = nibble_mask(raster.pixel_mask);
    Cell value = old;
    switch (static_cast<RasterMode>((raster.mode >> 4) & 0x03)) {
        case RasterMode::copy:
            value = (raster.source & m) | (old & ~m);
            break;
        case RasterMode::xor_colour:
            value = old ^ (repeated(raster.foreground) & m);
            break;
        case RasterMode::pattern:
            value = painted(old, rotate_right(pattern, raster.mode & 7u));
            break;
        case RasterMode::single_pixel:
            value = painted(old, static_cast<std::uint8_t>(0x80u >> (pattern % 8)));
            break;
    }
    if (index < canvas_cells)
        write_cell_planes(canvas_cell_address(index), packed_to_planar(value));
    else
        bank_element(index) = value;
}

int cell_banks_allocate() {
    for (int b = 0; b < 4; ++b) {
        void* block = platform::dos_allocate(bank_request_bytes);
        if (block == nullptr) {
            cell_banks_free();
            return 1;
        }
        cell_bank_block[b] = block;
        auto start = (reinterpret_cast<std::uintptr_t>(block) + 15u) & ~std::uintptr_t{15};
        cell_bank[b] = reinterpret_cast<Cell*>(start);
        // Fresh heap memory holds whatever was there; a bank starts out as colour 0.
        std::memset(cell_bank[b], 0, bank_cells * sizeof(Cell));
    }
    return 0;
}

void cell_banks_free() {
    for (int b = 3; b >= 0; --b) {
        platform::dos_free(cell_bank_block[b]);
        cell_bank_block[b] = nullptr;
        cell_bank[b] = nullptr;
    }
}

void cells_power_on() {
    raster = {};
    for (int b = 0; b < 4; ++b) {
        cell_bank_block[b] = nullptr;
        cell_bank[b] = nullptr;
    }
}

}  // namespace r47::gfx
