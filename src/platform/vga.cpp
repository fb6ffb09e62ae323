#include "platform/vga.h"

#include "platform/fault.h"

namespace r47::platform {

namespace {

// Byte k of the result is 0xFF when bit k of the nibble is set.
constexpr std::uint32_t expand_planes(std::uint8_t bits) {
    std::uint32_t r = 0;
    for (int k = 0; k < 4; ++k)
        if (bits & (1u << k)) r |= 0xFFu << (8 * k);
    return r;
}

constexpr std::uint32_t spread(std::uint8_t byte) { return byte * 0x01010101u; }

// Mode 12h's attribute controller: colour number -> DAC entry (palette registers as the BIOS
// loads them; the program never reprograms them).
constexpr std::uint8_t attribute_palette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

}  // namespace

Vga::Vga() { derive(); }

void Vga::derive() {
    map_mask32_ = expand_planes(seq_.map_mask);
    set_reset32_ = expand_planes(gc_.set_reset);
    enable_set_reset32_ = expand_planes(gc_.enable_set_reset);
    write_mode_ = gc_.mode & 0x03;
    read_shift_ = 8u * (gc_.read_map_select & 0x03);
}

void Vga::write_seq(std::uint8_t index, std::uint8_t value) {
    if (index != 2) fault("vga", "sequencer register not modelled", index);
    seq_.map_mask = value & 0x0F;
    derive();
}

void Vga::write_gc(std::uint8_t index, std::uint8_t value) {
    switch (index) {
        case 0: gc_.set_reset = value & 0x0F; break;
        case 1: gc_.enable_set_reset = value & 0x0F; break;
        case 2: gc_.colour_compare = value & 0x0F; break;
        case 3:
            if (value != 0x00) fault("vga", "rotation or a function other than replace", value);
            gc_.data_rotate = value;
            break;
        case 4: gc_.read_map_select = value & 0x03; break;
        case 5: {
            std::uint8_t write_mode = value & 0x03;
            if ((value & ~0x03) != 0 || write_mode == 2)
                fault("vga", "graphics mode not modelled (write mode 2, read mode 1, shift)",
                      value);
            gc_.mode = value;
            break;
        }
        case 6:
            if (value != 0x01 && value != 0x05)
                fault("vga", "miscellaneous value not modelled", value);
            gc_.miscellaneous = value;
            break;
        case 7: gc_.colour_dont_care = value & 0x0F; break;
        case 8: gc_.bit_mask = value; break;
        default: fault("vga", "graphics controller register not modelled", index);
    }
    derive();
}

std::uint8_t Vga::read_port(std::uint16_t port) {
    ++counters_.port_reads;
    switch (port) {
        case 0x3C4: return seq_.index;
        case 0x3C5:
            if (seq_.index == 2) return seq_.map_mask;
            fault("vga", "sequencer register not modelled", seq_.index);
        case 0x3CE: return gc_.index;
        case 0x3CF: {
            const std::uint8_t regs[9] = {gc_.set_reset,      gc_.enable_set_reset,
                                          gc_.colour_compare, gc_.data_rotate,
                                          gc_.read_map_select, gc_.mode,
                                          gc_.miscellaneous,  gc_.colour_dont_care,
                                          gc_.bit_mask};
            if (gc_.index < 9) return regs[gc_.index];
            fault("vga", "graphics controller register not modelled", gc_.index);
        }
        case 0x3C6: return dac_.pixel_mask;
        case 0x3C7: return dac_.state;
        case 0x3C8: return dac_.write_index;
        case 0x3C9: {
            std::uint8_t v = dac_.entries[dac_.read_index][dac_.read_component];
            if (++dac_.read_component == 3) {
                dac_.read_component = 0;
                ++dac_.read_index;
            }
            return v;
        }
        default: fault("vga", "read of an unmodelled port", port);
    }
}

void Vga::write_port(std::uint16_t port, std::uint8_t value) {
    ++counters_.port_writes;
    switch (port) {
        case 0x3C4: seq_.index = value; return;
        case 0x3C5: write_seq(seq_.index, value); return;
        case 0x3CE: gc_.index = value; return;
        case 0x3CF: write_gc(gc_.index, value); return;
        case 0x3C6:
            if (dac_.pixel_mask != value) ++changes_;
            dac_.pixel_mask = value;
            return;
        case 0x3C7:
            dac_.read_index = value;
            dac_.read_component = 0;
            dac_.state = 0x03;
            return;
        case 0x3C8:
            dac_.write_index = value;
            dac_.write_component = 0;
            dac_.state = 0x00;
            return;
        case 0x3C9: {
            std::uint8_t& c = dac_.entries[dac_.write_index][dac_.write_component];
            std::uint8_t v = value & 0x3F;
            if (c != v) ++changes_;
            c = v;
            if (++dac_.write_component == 3) {
                dac_.write_component = 0;
                ++dac_.write_index;
            }
            return;
        }
        default: fault("vga", "write of an unmodelled port", port);
    }
}

std::uint8_t Vga::read_memory(std::uint16_t offset) {
    ++counters_.memory_reads;
    latch_ = planes_[offset];
    return static_cast<std::uint8_t>(latch_ >> read_shift_);
}

void Vga::write_memory(std::uint16_t offset, std::uint8_t value) {
    ++counters_.memory_writes;
    std::uint32_t result;
    switch (write_mode_) {
        case 0: {
            std::uint32_t data =
                (set_reset32_ & enable_set_reset32_) | (spread(value) & ~enable_set_reset32_);
            std::uint32_t mask = spread(gc_.bit_mask);
            result = (data & mask) | (latch_ & ~mask);
            break;
        }
        case 1:
            result = latch_;
            break;
        default: {  // 3: the CPU byte AND the bit mask chooses between set/reset and the latch
            std::uint32_t mask = spread(static_cast<std::uint8_t>(value & gc_.bit_mask));
            result = (set_reset32_ & mask) | (latch_ & ~mask);
            break;
        }
    }
    std::uint32_t& cell = planes_[offset];
    std::uint32_t stored = (result & map_mask32_) | (cell & ~map_mask32_);
    if (offset < visible_bytes && stored != cell) ++changes_;
    cell = stored;
}

void Vga::reset_for_mode(std::uint8_t mode, bool keep_memory) {
    mode_ = mode;
    seq_ = Sequencer{};
    gc_ = GraphicsController{};
    dac_.pixel_mask = 0xFF;
    dac_.read_index = dac_.write_index = 0;
    dac_.read_component = dac_.write_component = 0;
    // The EGA set in entries 0-63, coded rgbRGB (bits 0-2 at 42, bits 3-5 at 21).
    for (int i = 0; i < 256; ++i) {
        auto c = [i](int low, int high) {
            if (i >= 64) return std::uint8_t{0};
            return static_cast<std::uint8_t>(((i >> low) & 1) * 42 + ((i >> high) & 1) * 21);
        };
        dac_.entries[i] = {c(2, 5), c(1, 4), c(0, 3)};
    }
    if (!keep_memory) planes_.fill(0);
    latch_ = 0;
    derive();
    ++changes_;
}

std::uint8_t Vga::dac_index_for(std::uint8_t colour) const {
    return attribute_palette[colour & 0x0F] & dac_.pixel_mask;
}

std::uint8_t Vga::colour_at(int x, int y) const {
    std::uint32_t cell = planes_[y * 80 + x / 8];
    unsigned bit = 7u - static_cast<unsigned>(x % 8);
    std::uint8_t colour = 0;
    for (int k = 0; k < 4; ++k) colour |= static_cast<std::uint8_t>(((cell >> (8 * k + bit)) & 1) << k);
    return colour;
}

void Vga::colour_map(std::array<std::uint32_t, 16>& rgb) const {
    for (int c = 0; c < 16; ++c) {
        const auto& e = dac_.entries[dac_index_for(static_cast<std::uint8_t>(c))];
        // 6-bit components widened to 8 bits, so 63 becomes 255.
        auto w = [](std::uint8_t v) { return static_cast<std::uint32_t>((v << 2) | (v >> 4)); };
        rgb[c] = (w(e[0]) << 16) | (w(e[1]) << 8) | w(e[2]);
    }
}

void Vga::render_rgb(std::uint32_t* out) const {
    std::array<std::uint32_t, 16> rgb;
    colour_map(rgb);
    if (mode_ != 0x12) {
        for (int i = 0; i < width * height; ++i) out[i] = rgb[0];
        return;
    }
    for (std::uint32_t a = 0; a < visible_bytes; ++a) {
        std::uint32_t cell = planes_[a];
        for (int i = 0; i < 8; ++i) {
            unsigned bit = 7u - static_cast<unsigned>(i);
            unsigned colour = ((cell >> bit) & 1) | (((cell >> (8 + bit)) & 1) << 1) |
                              (((cell >> (16 + bit)) & 1) << 2) | (((cell >> (24 + bit)) & 1) << 3);
            *out++ = rgb[colour];
        }
    }
}

}  // namespace r47::platform
