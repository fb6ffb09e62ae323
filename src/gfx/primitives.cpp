#include "gfx/primitives.h"

#include "gfx/vga_registers.h"
#include "platform/machine.h"

namespace r47::gfx {

bool pixels_held = false;

namespace {

using platform::video_read;
using platform::video_write;

// Changes the bit-mask pixels of one byte: the read loads the latches, so the pixels outside
// the mask are written back as they were.
inline void merge_byte(std::uint16_t address) {
    video_read(address);
    video_write(address, 0xFF);
}

inline std::uint8_t pixel_bit(std::int16_t x) {
    return static_cast<std::uint8_t>(0x80 >> (x & 7));
}

}  // namespace

void put_pixel(std::int16_t x, std::uint8_t y, std::uint8_t colour) {
    if (pixels_held) return;
    solid_write_setup(colour);
    set_graphics(bit_mask_index, pixel_bit(x));
    merge_byte(canvas_address(x, y));
}

void draw_mono_bits(std::uint8_t column, std::uint8_t y, const std::uint8_t* bits, int width,
                    int height, std::uint8_t colour) {
    if (pixels_held) return;
    solid_write_setup(colour);
    for (int r = 0; r < height; ++r) {
        // Rows past the canvas's last wrap as the row number does (it is a byte).
        auto row = static_cast<std::uint8_t>(y + r);
        for (int b = 0; b < width; ++b) {
            std::uint8_t mask = *bits++;
            if (mask == 0) continue;
            set_graphics(bit_mask_index, mask);
            merge_byte(canvas_address(static_cast<std::int16_t>((column + b) * 8), row));
        }
    }
}

void draw_vline(std::int16_t x, std::uint8_t y1, std::uint8_t y2, std::uint8_t colour) {
    if (pixels_held) return;
    solid_write_setup(colour);
    std::uint8_t top = y1 < y2 ? y1 : y2;
    int rows = (y1 < y2 ? y2 - y1 : y1 - y2) + 1;
    set_graphics(bit_mask_index, pixel_bit(x));
    std::uint16_t address = canvas_address(x, top);
    for (int i = 0; i < rows; ++i, address = static_cast<std::uint16_t>(address + row_pitch))
        merge_byte(address);
}

void draw_dotted_vline(std::int16_t x, std::uint8_t y1, std::uint8_t y2, std::uint8_t colour,
                       std::uint8_t phase) {
    if (pixels_held) return;
    solid_write_setup(colour);
    std::uint8_t top = y1 < y2 ? y1 : y2;
    std::uint8_t bottom = y1 < y2 ? y2 : y1;
    // The parity is the canvas row's own, so neighbouring lines of opposite phase interlock.
    unsigned wanted = phase != 0 ? 0u : 1u;
    set_graphics(bit_mask_index, pixel_bit(x));
    std::uint16_t address = canvas_address(x, top);
    for (int y = top; y <= bottom; ++y, address = static_cast<std::uint16_t>(address + row_pitch))
        if ((static_cast<unsigned>(y) & 1u) == wanted) merge_byte(address);
}

void draw_hline(std::int16_t x1, std::int16_t x2, std::uint8_t y, std::uint8_t colour) {
    if (pixels_held) return;
    solid_write_setup(colour);
    std::int16_t a = x1 < x2 ? x1 : x2;
    int n = (x1 < x2 ? x2 - x1 : x1 - x2) + 1;
    std::uint16_t address = canvas_address(a, y);
    const EdgeMask& first = edge_masks[(n > 8 ? 8 : n) - 1][a & 7];
    set_graphics(bit_mask_index, first.mask);
    merge_byte(address++);
    n -= first.pixels;
    if (n > 8) {
        set_graphics(bit_mask_index, 0xFF);
        for (; n > 8; n -= 8) video_write(address++, 0xFF);
    }
    if (n > 0) {
        set_graphics(bit_mask_index, edge_masks[n - 1][0].mask);
        merge_byte(address);
    }
}

void fill_box(std::int16_t x1, std::uint8_t y1, std::int16_t x2, std::uint8_t y2,
              std::uint8_t colour) {
    if (pixels_held) return;
    solid_write_setup(colour);
    if (x1 > x2) {
        std::int16_t t = x1;
        x1 = x2;
        x2 = t;
    }
    if (y1 > y2) {
        std::uint8_t t = y1;
        y1 = y2;
        y2 = t;
    }
    int w = x2 - x1 + 1;
    const EdgeMask& left = edge_masks[(w < 8 ? w : 8) - 1][x1 & 7];
    int rest = w - left.pixels;
    int middle = rest / 8;
    int right_pixels = rest % 8;
    std::uint8_t right_mask = right_pixels != 0 ? edge_masks[right_pixels - 1][0].mask : 0;
    std::uint16_t row = canvas_address(x1, y1);
    for (int y = y1; y <= y2; ++y, row = static_cast<std::uint16_t>(row + row_pitch)) {
        std::uint16_t address = row;
        set_graphics(bit_mask_index, left.mask);
        merge_byte(address++);
        if (middle > 0) {
            set_graphics(bit_mask_index, 0xFF);
            for (int i = 0; i < middle; ++i) video_write(address++, 0xFF);
        }
        if (right_pixels != 0) {
            set_graphics(bit_mask_index, right_mask);
            merge_byte(address);
        }
    }
}

std::uint8_t get_screen_pixel(std::int16_t x, std::int16_t y) {
    set_map_mask(0x0F);
    set_graphics(miscellaneous_index, 0x01);
    set_graphics(mode_index, 0x00);
    auto address = static_cast<std::uint16_t>(row_pitch * y + (x >> 3));
    unsigned bit = 7u - static_cast<unsigned>(x & 7);
    std::uint8_t colour = 0;
    for (std::uint8_t k = 0; k < 4; ++k) {
        set_graphics(read_map_index, k);
        colour = static_cast<std::uint8_t>(colour | (((video_read(address) >> bit) & 1u) << k));
    }
    return colour;
}

PlaneCell read_cell_planes(std::uint16_t address) {
    set_graphics(mode_index, 0x00);
    PlaneCell cell = 0;
    for (std::uint8_t k = 0; k < 4; ++k) {
        set_graphics(read_map_index, k);
        cell |= static_cast<PlaneCell>(video_read(address)) << (8 * k);
    }
    return cell;
}

void copy_canvas_block(std::uint16_t destination, std::uint16_t source) {
    set_map_mask(0x0F);
    set_graphics(miscellaneous_index, 0x01);
    set_graphics(mode_index, 0x01);
    for (int row = 0; row < 240; ++row) {
        for (int i = 0; i < 40; ++i) {
            video_read(source++);
            video_write(destination++, 0xFF);
        }
        source = static_cast<std::uint16_t>(source + 40);
        destination = static_cast<std::uint16_t>(destination + 40);
    }
}

}  // namespace r47::gfx
