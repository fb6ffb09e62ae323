// VGA adapter in the one graphics mode the program uses (12h): four 64 KB planes, the latches,
// the sequencer's map mask, the graphics controller, the DAC, and mode 12h's fixed attribute
// mapping. Implements write modes 0, 1 and 3, read mode 0, the replace function and no rotation;
// any other register value faults.
//
// The four planes are kept as one 32-bit word per address (byte k = plane k), so a latch load,
// a latch copy and a masked write are single word operations.
#pragma once

#include <array>
#include <cstdint>

namespace r47::test {
struct VgaView;
}

namespace r47::platform {

// A part of the page that changed, in page pixels, half-open. x0 and x1 fall on byte bounds
// (eight pixels share a byte of each plane).
struct ChangedRect {
    std::uint16_t x0, y0, x1, y1;
};

class Vga {
  public:
    static constexpr int width = 640;
    static constexpr int height = 480;
    static constexpr std::uint32_t visible_bytes = 38400;

    struct Dac {
        std::uint8_t pixel_mask = 0xFF;   // 3C6h: ANDed with every pixel's index
        std::uint8_t read_index = 0;      // 3C7h write
        std::uint8_t write_index = 0;     // 3C8h
        std::uint8_t read_component = 0;  // 0 red, 1 green, 2 blue
        std::uint8_t write_component = 0;
        std::uint8_t state = 0;  // 3C7h read: 00b after a write index, 11b after a read index
        std::array<std::array<std::uint8_t, 3>, 256> entries{};  // 6-bit R, G, B
    };

    Vga();

    // Port access (0x3C4/0x3C5, 0x3CE/0x3CF, 0x3C6-0x3C9).
    std::uint8_t read_port(std::uint16_t port);
    void write_port(std::uint16_t port, std::uint8_t value);

    // An index and its data in one 16-bit OUT to 0x3C4 or 0x3CE (the drawing code's way).
    void write_register_pair(std::uint16_t port, std::uint16_t value);

    // CPU access to the window at A000h.
    std::uint8_t read_memory(std::uint16_t offset);
    void write_memory(std::uint16_t offset, std::uint8_t value);

    // What the BIOS does on a mode set: default registers, mode 12h's default DAC, pixel mask
    // 0xFF, and (unless keep_memory) cleared planes.
    void reset_for_mode(std::uint8_t mode, bool keep_memory);
    std::uint8_t mode() const { return mode_; }

    // For hosts, tools and tests: the planes as they are, without touching the latches.
    std::uint32_t planes_at(std::uint16_t offset) const {
        return static_cast<std::uint32_t>(planes_[offset]);
    }
    // The same for count words from first on (first + count at most 65,536), in one copy.
    void copy_planes(std::uint16_t first, std::uint32_t count, std::uint32_t* out) const;
    std::uint32_t latches() const { return latch_; }
    // Colour number 0-15 of a visible pixel, and the DAC entry it shows through.
    std::uint8_t colour_at(int x, int y) const;
    std::uint8_t dac_index_for(std::uint8_t colour) const;
    // 0x00RRGGBB for each of the 256 DAC entries after the pixel mask, 8 bits per component.
    void colour_map(std::array<std::uint32_t, 16>& rgb_of_colour) const;
    // The visible page as 0x00RRGGBB pixels, 640 x 480, row after row.
    void render_rgb(std::uint32_t* out) const;

    using ChangedRect = platform::ChangedRect;
    static constexpr int max_changed_rects = 16;
    // Renders what changed since the last render into out (640x480, 0x00RRGGBB); fills rects and
    // returns their count (0: nothing changed; one whole-page rect after a palette/mask/mode
    // change). rects has room for max_changed_rects. A render of any kind clears what changed.
    int render_changed_rects(std::uint32_t* out, ChangedRect* rects) const;

    // Pixels that changed, counted at each render: every visible pixel whose colour number
    // differs from the render before (a byte written and written back counts nothing), the
    // whole page for a palette, pixel mask or mode change. For measuring what is presented
    // against what had to be.
    std::uint64_t changed_pixels() const { return changed_pixels_; }

    // Counts changes of value of what is visible: a visible byte, a DAC entry, the pixel mask,
    // the mode. Writes that store the same value do not count.
    std::uint64_t change_count() const { return changes_; }

    // Accesses since the last reset_counters(), for the cost estimates of the benchmarks.
    struct Counters {
        std::uint64_t port_writes = 0;
        std::uint64_t port_reads = 0;
        std::uint64_t memory_reads = 0;
        std::uint64_t memory_writes = 0;
    };
    const Counters& counters() const { return counters_; }
    void reset_counters() { counters_ = {}; }

    const Dac& dac() const { return dac_; }

  private:
    // The tests read the register file as the data sheet lays it out (tests/vga_view.h).
    friend struct test::VgaView;

    void write_gc(std::uint8_t index, std::uint8_t value);
    void write_seq(std::uint8_t index, std::uint8_t value);
    void derive();
    [[noreturn]] static void unmodelled(const char* what, unsigned value);

    // Video memory words are a type of their own, so that a store into the planes is not
    // taken to change the registers' derived words (which the compiler would then reload).
    enum class PlaneWord : std::uint32_t {};
    std::array<PlaneWord, 65536> planes_{};
    std::uint32_t latch_ = 0;
    // The register file is kept in words, not bytes: a byte store may alias anything, so the
    // compiler would reload every piece of model state after each register write.
    std::uint32_t seq_index_ = 0;
    std::uint32_t map_mask_ = 0x0F;  // sequencer 2: bits 0-3 write enable for plane p
    std::uint32_t gc_index_ = 0;
    // Graphics controller 0-8 at their power-on values: set/reset, enable set/reset, colour
    // compare, data rotate, read map select, mode, miscellaneous, colour don't care, bit mask.
    std::uint32_t gc_[9] = {0, 0, 0, 0, 0, 0, 0x05, 0x0F, 0xFF};
    Dac dac_;
    std::uint8_t mode_ = 0x03;
    std::uint64_t changes_ = 0;
    // Visible offsets changed since the last render: one bit per byte of the page (bit k of
    // word k / 64), and the first and last of them, so that a render looks at those words only;
    // first > last when none (first at visible_bytes and last at 0, so the first change sets
    // both). all_dirty_: everything shows anew (palette, pixel mask, mode).
    mutable std::array<std::uint64_t, visible_bytes / 64> dirty_bits_{};
    mutable std::uint32_t dirty_first_ = 0;
    mutable std::uint32_t dirty_last_ = visible_bytes - 1;
    mutable bool all_dirty_ = true;
    mutable std::uint64_t changed_pixels_ = 0;
    // The visible page as the last render saw it, to tell the pixels that really changed. Set
    // whole by the first render (everything is dirty until then), so it needs no start value.
    mutable std::array<std::uint32_t, visible_bytes> rendered_;
    void mark_all_dirty() const {
        dirty_first_ = 0;
        dirty_last_ = visible_bytes - 1;
        all_dirty_ = true;
    }
    void render_rows(std::uint32_t* out, int first_row, int last_row) const;
    void render_rect(std::uint32_t* out, const ChangedRect& r,
                     const std::array<std::uint32_t, 16>& rgb) const;
    void count_and_clear_dirty() const;
    Counters counters_;

    // Derived from the registers whenever one is written, so a memory access is a few word ops.
    std::uint32_t map_mask32_ = 0xFFFFFFFF;
    std::uint32_t set_reset32_ = 0;
    std::uint32_t enable_set_reset32_ = 0;
    std::uint32_t bit_mask32_ = 0xFFFFFFFF;
    std::uint32_t write_mode_ = 0;
    std::uint32_t read_shift_ = 0;
};

// The drawing code programs registers and touches memory thousands of times a frame, so these
// paths are inline: a register write is a store and a table look-up, a memory access a few
// word operations.
namespace vga_detail {
// Byte k is 0xFF when bit k of the nibble is set.
inline constexpr std::uint32_t plane_bytes[16] = {
    0x00000000, 0x000000FF, 0x0000FF00, 0x0000FFFF, 0x00FF0000, 0x00FF00FF, 0x00FFFF00, 0x00FFFFFF,
    0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFF00FFFF, 0xFFFF0000, 0xFFFF00FF, 0xFFFFFF00, 0xFFFFFFFF};
constexpr std::uint32_t spread(std::uint8_t byte) {
    return byte * 0x01010101u;
}
}  // namespace vga_detail

[[gnu::always_inline]] inline void Vga::write_seq(std::uint8_t index, std::uint8_t value) {
    if (index != 2) unmodelled("sequencer register not modelled", index);
    map_mask_ = value & 0x0Fu;
    map_mask32_ = vga_detail::plane_bytes[map_mask_];
}

[[gnu::always_inline]] inline void Vga::write_gc(std::uint8_t index, std::uint8_t value) {
    switch (index) {
        case 0:
            gc_[0] = value & 0x0Fu;
            set_reset32_ = vga_detail::plane_bytes[gc_[0]];
            break;
        case 1:
            gc_[1] = value & 0x0Fu;
            enable_set_reset32_ = vga_detail::plane_bytes[gc_[1]];
            break;
        case 2:
            gc_[2] = value & 0x0Fu;
            break;
        case 3:
            if (value != 0x00) unmodelled("rotation or a function other than replace", value);
            gc_[3] = value;
            break;
        case 4:
            gc_[4] = value & 0x03u;
            read_shift_ = 8u * gc_[4];
            break;
        case 5:
            if ((value & ~0x03) != 0 || (value & 0x03) == 2)
                unmodelled("graphics mode not modelled (write mode 2, read mode 1, shift)", value);
            gc_[5] = value;
            write_mode_ = value & 0x03u;
            break;
        case 6:
            if (value != 0x01 && value != 0x05)
                unmodelled("miscellaneous value not modelled", value);
            gc_[6] = value;
            break;
        case 7:
            gc_[7] = value & 0x0Fu;
            break;
        case 8:
            gc_[8] = value;
            bit_mask32_ = vga_detail::spread(value);
            break;
        default:
            unmodelled("graphics controller register not modelled", index);
    }
}

[[gnu::always_inline]] inline void Vga::write_register_pair(std::uint16_t port,
                                                            std::uint16_t value) {
    counters_.port_writes += 2;
    auto index = static_cast<std::uint8_t>(value);
    auto data = static_cast<std::uint8_t>(value >> 8);
    if (port == 0x3C4) {
        seq_index_ = index;
        write_seq(index, data);
    } else {
        gc_index_ = index;
        write_gc(index, data);
    }
}

[[gnu::always_inline]] inline std::uint8_t Vga::read_memory(std::uint16_t offset) {
    ++counters_.memory_reads;
    latch_ = static_cast<std::uint32_t>(planes_[offset]);
    return static_cast<std::uint8_t>(latch_ >> read_shift_);
}

[[gnu::always_inline]] inline void Vga::write_memory(std::uint16_t offset, std::uint8_t value) {
    ++counters_.memory_writes;
    std::uint32_t result;
    switch (write_mode_) {
        case 0: {
            std::uint32_t data = (set_reset32_ & enable_set_reset32_) |
                                 (vga_detail::spread(value) & ~enable_set_reset32_);
            result = (data & bit_mask32_) | (latch_ & ~bit_mask32_);
            break;
        }
        case 1:
            result = latch_;
            break;
        default: {  // 3: the CPU byte AND the bit mask chooses between set/reset and the latch
            std::uint32_t mask = vga_detail::spread(value) & bit_mask32_;
            result = (set_reset32_ & mask) | (latch_ & ~mask);
            break;
        }
    }
    PlaneWord& word = planes_[offset];
    auto cell = static_cast<std::uint32_t>(word);
    std::uint32_t stored = (result & map_mask32_) | (cell & ~map_mask32_);
    if (offset < visible_bytes && stored != cell) {
        ++changes_;
        dirty_bits_[offset >> 6] |= std::uint64_t{1} << (offset & 63);
        if (offset < dirty_first_) dirty_first_ = offset;
        if (offset > dirty_last_) dirty_last_ = offset;
    }
    word = static_cast<PlaneWord>(stored);
}

}  // namespace r47::platform
