#include "host/watch/wire.h"

#include <algorithm>
#include <cstring>

namespace r47::host::watch {

bool rect_empty(const PageRect& r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

PageRect rect_union(PageRect a, PageRect b) {
    if (rect_empty(a)) return b;
    if (rect_empty(b)) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

PageRect rect_clamp(PageRect r, int w, int h) {
    r.x0 = std::clamp(r.x0, 0, w);
    r.x1 = std::clamp(r.x1, r.x0, w);
    r.y0 = std::clamp(r.y0, 0, h);
    r.y1 = std::clamp(r.y1, r.y0, h);
    return r;
}

void WireReader::feed(const std::uint8_t* data, std::size_t len, std::vector<WireEvent>& out) {
    while (len > 0) {
        const std::size_t take = std::min(len, sizeof partial_ - have_);
        std::memcpy(partial_ + have_, data, take);
        have_ += take;
        data += take;
        len -= take;
        if (have_ < sizeof partial_) return;
        have_ = 0;
        WireRecord rec;
        std::memcpy(&rec, partial_, sizeof rec);
        if (rec.magic != wire_magic || rec.version != wire_version) {
            ++malformed_;
            continue;
        }
        WireEvent e{static_cast<RecordKind>(rec.kind)};
        e.dropped = rec.dropped;
        switch (e.kind) {
            case RecordKind::hello: {
                const Hello& h = rec.body.hello;
                // The page must fit the memfd as the hello says it is laid out.
                const std::uint64_t need =
                    std::uint64_t{h.page_offset} + std::uint64_t{h.page_width} * h.page_height * 4;
                if (h.page_width == 0 || h.page_height == 0 || h.page_width > page_max_width ||
                    h.page_height > page_max_height || h.page_offset < sizeof(PageHeader) ||
                    h.page_offset % 4 != 0 || need > h.page_bytes || h.page_bytes > page_bytes) {
                    ++malformed_;
                    continue;
                }
                hello_ = h;
                e.hello = h;
                break;
            }
            case RecordKind::report:
                e.report = rec.body.report;
                e.report.terminate_texts();
                break;
            case RecordKind::page: {
                e.page = rec.body.page;
                if (e.page.width <= 0 || e.page.height <= 0 ||
                    e.page.width > static_cast<int>(hello_.page_width) ||
                    e.page.height > static_cast<int>(hello_.page_height)) {
                    ++malformed_;
                    continue;
                }
                e.page.changed = rect_clamp(e.page.changed, e.page.width, e.page.height);
                break;
            }
            default:
                ++malformed_;
                continue;
        }
        out.push_back(e);
    }
}

bool PageCopy::take(const std::uint8_t* region, std::size_t region_size, const Hello& hello,
                    PageRect& changed) {
    if (region == nullptr || hello.page_width == 0 || region_size < hello.page_bytes) return false;
    const auto* header = reinterpret_cast<const PageHeader*>(region);
    const std::uint64_t before = __atomic_load_n(&header->seq, __ATOMIC_ACQUIRE);
    if (before % 2 != 0) return false;
    const int w = __atomic_load_n(&header->width, __ATOMIC_RELAXED);
    const int h = __atomic_load_n(&header->height, __ATOMIC_RELAXED);
    if (w <= 0 || h <= 0 || w > static_cast<int>(hello.page_width) ||
        h > static_cast<int>(hello.page_height))
        return false;
    if (w != width_ || h != height_) {
        // A new size: the whole page.
        pixels_.assign(static_cast<std::size_t>(w) * h, 0);
        width_ = w;
        height_ = h;
        changed = {0, 0, w, h};
    }
    changed = rect_clamp(changed, w, h);
    const auto* src = reinterpret_cast<const std::uint32_t*>(region + hello.page_offset);
    for (int y = changed.y0; y < changed.y1; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * w + changed.x0;
        std::memcpy(&pixels_[at], src + at,
                    static_cast<std::size_t>(changed.x1 - changed.x0) * sizeof(std::uint32_t));
    }
    page_fence(__ATOMIC_ACQUIRE);
    if (__atomic_load_n(&header->seq, __ATOMIC_RELAXED) == before) return true;
    width_ = 0;  // torn: the next take copies the whole page
    return false;
}

}  // namespace r47::host::watch
