#include "platform/vga.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <tuple>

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

constexpr std::uint32_t spread(std::uint8_t byte) {
    return byte * 0x01010101u;
}

// Mode 12h's attribute controller: colour number -> DAC entry (palette registers as the BIOS
// loads them; the program never reprograms them).
constexpr std::uint8_t attribute_palette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

}  // namespace

Vga::Vga() {
    derive();
}

void Vga::unmodelled(const char* what, unsigned value) {
    fault("vga", what, value);
}

void Vga::copy_planes(std::uint16_t first, std::uint32_t count, std::uint32_t* out) const {
    if (count > planes_.size() - first) fault("vga", "plane copy beyond video memory", count);
    static_assert(sizeof(PlaneWord) == sizeof(std::uint32_t));
    std::memcpy(out, planes_.data() + first, count * sizeof(std::uint32_t));
}

void Vga::derive() {
    map_mask32_ = expand_planes(static_cast<std::uint8_t>(map_mask_));
    set_reset32_ = expand_planes(static_cast<std::uint8_t>(gc_[0]));
    enable_set_reset32_ = expand_planes(static_cast<std::uint8_t>(gc_[1]));
    bit_mask32_ = spread(static_cast<std::uint8_t>(gc_[8]));
    write_mode_ = gc_[5] & 0x03u;
    read_shift_ = 8u * (gc_[4] & 0x03u);
}

std::uint8_t Vga::read_port(std::uint16_t port) {
    ++counters_.port_reads;
    switch (port) {
        case 0x3C4:
            return static_cast<std::uint8_t>(seq_index_);
        case 0x3C5:
            if (seq_index_ == 2) return static_cast<std::uint8_t>(map_mask_);
            fault("vga", "sequencer register not modelled", seq_index_);
        case 0x3CE:
            return static_cast<std::uint8_t>(gc_index_);
        case 0x3CF:
            if (gc_index_ < 9) return static_cast<std::uint8_t>(gc_[gc_index_]);
            fault("vga", "graphics controller register not modelled", gc_index_);
        case 0x3C6:
            return dac_.pixel_mask;
        case 0x3C7:
            return dac_.state;
        case 0x3C8:
            return dac_.write_index;
        case 0x3C9: {
            std::uint8_t v = dac_.entries[dac_.read_index][dac_.read_component];
            if (++dac_.read_component == 3) {
                dac_.read_component = 0;
                ++dac_.read_index;
            }
            return v;
        }
        default:
            fault("vga", "read of an unmodelled port", port);
    }
}

void Vga::write_port(std::uint16_t port, std::uint8_t value) {
    ++counters_.port_writes;
    switch (port) {
        case 0x3C4:
            seq_index_ = value;
            return;
        case 0x3C5:
            write_seq(static_cast<std::uint8_t>(seq_index_), value);
            return;
        case 0x3CE:
            gc_index_ = value;
            return;
        case 0x3CF:
            write_gc(static_cast<std::uint8_t>(gc_index_), value);
            return;
        case 0x3C6:
            if (dac_.pixel_mask != value) {
                ++changes_;
                mark_all_dirty();
            }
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
            if (c != v) {
                ++changes_;
                mark_all_dirty();
            }
            c = v;
            if (++dac_.write_component == 3) {
                dac_.write_component = 0;
                ++dac_.write_index;
            }
            return;
        }
        default:
            fault("vga", "write of an unmodelled port", port);
    }
}

void Vga::reset_for_mode(std::uint8_t mode, bool keep_memory) {
    mode_ = mode;
    // The BIOS's register values after a mode set.
    seq_index_ = 0;
    map_mask_ = 0x0F;
    gc_index_ = 0;
    const std::uint32_t gc_after_mode_set[9] = {0, 0, 0, 0, 0, 0, 0x05, 0x0F, 0xFF};
    for (int i = 0; i < 9; ++i) gc_[i] = gc_after_mode_set[i];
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
    // One memset for the 256 KB of planes (the words are plain integers; zero is every plane 0).
    if (!keep_memory) std::memset(planes_.data(), 0, sizeof planes_);
    latch_ = 0;
    derive();
    ++changes_;
    mark_all_dirty();
}

std::uint8_t Vga::dac_index_for(std::uint8_t colour) const {
    return attribute_palette[colour & 0x0F] & dac_.pixel_mask;
}

std::uint8_t Vga::colour_at(int x, int y) const {
    auto cell = static_cast<std::uint32_t>(planes_[y * 80 + x / 8]);
    unsigned bit = 7u - static_cast<unsigned>(x % 8);
    std::uint8_t colour = 0;
    for (int k = 0; k < 4; ++k)
        colour |= static_cast<std::uint8_t>(((cell >> (8 * k + bit)) & 1) << k);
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

namespace {

// Each plane byte spread so that byte i of the result holds bit 7 - i; four of them shifted by
// their plane number give the eight pixels' colour numbers, one per byte.
constexpr auto spread_bits = [] {
    std::array<std::uint64_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        for (int i = 0; i < 8; ++i)
            if (b & (0x80 >> i)) t[b] |= std::uint64_t{1} << (8 * i);
    return t;
}();

// Eight pixels of one address, as colours of the map.
inline void render_byte(std::uint32_t cell, const std::array<std::uint32_t, 16>& rgb,
                        std::uint32_t* out) {
    std::uint64_t colours = spread_bits[cell & 0xFF] | spread_bits[(cell >> 8) & 0xFF] << 1 |
                            spread_bits[(cell >> 16) & 0xFF] << 2 | spread_bits[cell >> 24] << 3;
    for (int i = 0; i < 8; ++i) out[i] = rgb[(colours >> (8 * i)) & 0x0F];
}

// A rectangle while the changed ones are built: x in bytes, y in rows, half-open.
struct Box {
    int x0, y0, x1, y1;
    int area() const { return (x1 - x0) * (y1 - y0); }
};

Box hull(const Box& a, const Box& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

bool overlap(const Box& a, const Box& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// The boxes being built. Adding one that overlaps others makes them one, so the boxes never
// overlap and no pixel is presented twice; when there are too many, the pair whose hull adds
// the fewest unchanged pixels becomes one, until few enough are left.
class BoxSet {
  public:
    static constexpr int capacity = 64;

    int size() const { return n_; }
    const Box& operator[](int i) const { return boxes_[i]; }

    // Index of the box that ends just above row y and shares a byte with [x0, x1), or -1.
    int open_above(int x0, int x1, int y) const {
        for (int i = 0; i < n_; ++i)
            if (boxes_[i].y1 == y && boxes_[i].x0 < x1 && x0 < boxes_[i].x1) return i;
        return -1;
    }
    void add(const Box& b) {
        if (n_ == capacity) reduce_to(capacity * 3 / 4);
        boxes_[n_] = b;
        absorb(n_++);
    }
    void grow(int i, const Box& b) {
        boxes_[i] = hull(boxes_[i], b);
        absorb(i);
    }
    void reduce_to(int target) {
        while (n_ > target) {
            int best_i = 0, best_j = 1, best_cost = 0;
            bool found = false;
            for (int i = 0; i < n_; ++i)
                for (int j = i + 1; j < n_; ++j) {
                    int cost =
                        hull(boxes_[i], boxes_[j]).area() - boxes_[i].area() - boxes_[j].area();
                    if (!found || cost < best_cost) {
                        found = true;
                        best_cost = cost;
                        best_i = i;
                        best_j = j;
                    }
                }
            boxes_[best_i] = hull(boxes_[best_i], boxes_[best_j]);
            int i = remove(best_j, best_i);
            absorb(i);
        }
    }

  private:
    // Removes box k; returns where box keep now is.
    int remove(int k, int keep) {
        boxes_[k] = boxes_[--n_];
        return keep == n_ ? k : keep;
    }
    // Makes box i one with every box it overlaps, until it overlaps none.
    void absorb(int i) {
        for (bool again = true; again;) {
            again = false;
            for (int k = 0; k < n_; ++k) {
                if (k == i || !overlap(boxes_[i], boxes_[k])) continue;
                boxes_[i] = hull(boxes_[i], boxes_[k]);
                i = remove(k, i);
                again = true;
                break;
            }
        }
    }

    std::array<Box, capacity> boxes_{};
    int n_ = 0;
};

// Runs of changed bytes in one row closer than this are taken as one: the gap costs less to
// present than another rectangle (a glyph's strokes, the digits of one number).
constexpr int run_gap_bytes = 2;

}  // namespace

void Vga::render_rows(std::uint32_t* out, int first_row, int last_row) const {
    std::array<std::uint32_t, 16> rgb;
    colour_map(rgb);
    out += first_row * width;
    if (mode_ != 0x12) {
        for (int i = first_row * width; i < (last_row + 1) * width; ++i) *out++ = rgb[0];
        return;
    }
    for (std::uint32_t a = static_cast<std::uint32_t>(first_row) * 80;
         a < static_cast<std::uint32_t>(last_row + 1) * 80; ++a, out += 8)
        render_byte(static_cast<std::uint32_t>(planes_[a]), rgb, out);
}

void Vga::render_rect(std::uint32_t* out, const ChangedRect& r,
                      const std::array<std::uint32_t, 16>& rgb) const {
    for (int y = r.y0; y < r.y1; ++y) {
        std::uint32_t* row = out + y * width;
        if (mode_ != 0x12) {
            for (int x = r.x0; x < r.x1; ++x) row[x] = rgb[0];
            continue;
        }
        for (int b = r.x0 / 8; b < r.x1 / 8; ++b)
            render_byte(static_cast<std::uint32_t>(planes_[y * 80 + b]), rgb, row + b * 8);
    }
}

void Vga::count_and_clear_dirty() const {
    if (all_dirty_) {
        changed_pixels_ += std::uint64_t{width} * height;
        for (std::uint32_t a = 0; a < visible_bytes; ++a)
            rendered_[a] = static_cast<std::uint32_t>(planes_[a]);
    } else if (dirty_first_ <= dirty_last_) {
        // A pixel differs when any of its four plane bits does.
        auto differing = [this](std::uint32_t a) {
            const auto now = static_cast<std::uint32_t>(planes_[a]);
            const std::uint32_t d = now ^ rendered_[a];
            rendered_[a] = now;
            return static_cast<unsigned>(std::popcount((d | d >> 8 | d >> 16 | d >> 24) & 0xFFu));
        };
        for (std::uint32_t w = dirty_first_ >> 6; w <= dirty_last_ >> 6; ++w) {
            const std::uint64_t bits = dirty_bits_[w];
            unsigned n = 0;
            if (bits == ~std::uint64_t{0}) {
                // A whole run of changed bytes (a page redrawn): no bits to pick out.
                for (std::uint32_t a = w * 64; a < w * 64 + 64; ++a) n += differing(a);
            } else {
                for (std::uint64_t b = bits; b != 0; b &= b - 1)
                    n += differing(w * 64 + static_cast<std::uint32_t>(std::countr_zero(b)));
            }
            changed_pixels_ += n;
        }
    }
    if (dirty_first_ <= dirty_last_)
        std::fill(dirty_bits_.begin() + (dirty_first_ >> 6),
                  dirty_bits_.begin() + (dirty_last_ >> 6) + 1, 0);
    all_dirty_ = false;
    dirty_first_ = visible_bytes;
    dirty_last_ = 0;
}

void Vga::render_rgb(std::uint32_t* out) const {
    render_rows(out, 0, height - 1);
    count_and_clear_dirty();
}

int Vga::render_changed_rects(std::uint32_t* out, ChangedRect* rects) const {
    if (dirty_first_ > dirty_last_) return 0;
    if (all_dirty_) {
        rects[0] = {0, 0, width, height};
        render_rows(out, 0, height - 1);
        count_and_clear_dirty();
        return 1;
    }
    constexpr std::size_t words = std::tuple_size_v<decltype(dirty_bits_)>;
    auto word = [this](std::size_t w) { return w < words ? dirty_bits_[w] : 0; };
    BoxSet boxes;
    const int first_row = static_cast<int>(dirty_first_ / 80);
    const int last_row = static_cast<int>(dirty_last_ / 80);
    for (int y = first_row; y <= last_row; ++y) {
        // The row's 80 bits: bytes 0-63 in lo, 64-79 in hi.
        std::size_t bit = static_cast<std::size_t>(y) * 80;
        std::size_t w = bit >> 6;
        unsigned s = bit & 63;
        auto bits_from = [&](std::size_t v) {
            return s ? word(v) >> s | word(v + 1) << (64 - s) : word(v);
        };
        std::uint64_t lo = bits_from(w);
        std::uint64_t hi = bits_from(w + 1) & 0xFFFF;
        if ((lo | hi) == 0) continue;
        // First byte at or after x whose bit is want (80 when none).
        auto next = [lo, hi](int x, bool want) {
            std::uint64_t l = want ? lo : ~lo;
            std::uint64_t h = (want ? hi : ~hi) & 0xFFFF;
            if (x < 64) {
                if (std::uint64_t m = l >> x) return x + std::countr_zero(m);
                x = 64;
            }
            if (std::uint64_t m = h >> (x - 64)) return x + std::countr_zero(m);
            return 80;
        };
        for (int x = next(0, true); x < 80;) {
            int end = next(x, false);
            int again = next(end, true);
            while (again < 80 && again - end <= run_gap_bytes) {
                end = next(again, false);
                again = next(end, true);
            }
            Box run{x, y, end, y + 1};
            int above = boxes.open_above(run.x0, run.x1, y);
            if (above >= 0)
                boxes.grow(above, run);
            else
                boxes.add(run);
            x = again;
        }
    }
    boxes.reduce_to(max_changed_rects);
    std::array<std::uint32_t, 16> rgb;
    colour_map(rgb);
    for (int i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        rects[i] = {static_cast<std::uint16_t>(b.x0 * 8), static_cast<std::uint16_t>(b.y0),
                    static_cast<std::uint16_t>(b.x1 * 8), static_cast<std::uint16_t>(b.y1)};
        render_rect(out, rects[i], rgb);
    }
    count_and_clear_dirty();
    return boxes.size();
}

}  // namespace r47::platform
