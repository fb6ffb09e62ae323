// A watcher's reading of the terminal's wire, from hostile or cut-short bytes: the records in
// pieces of any size, the page region of any size and content, and the publisher's payloads made
// from whatever report came through. Nothing here may read or write out of bounds, and the
// texts a report gives are always ended.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/plant/plant_state.h"
#include "host/watch/wire.h"

using namespace r47::host;
using namespace r47::host::watch;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte: the size of the pieces the wire comes in; the second: how much of the
    // rest is wire (in 256ths), the remainder the page region.
    const std::size_t piece = data[0] == 0 ? 1 : data[0];
    const std::size_t wire_len = (size - 2) * data[1] / 255;
    const std::uint8_t* wire = data + 2;
    const std::uint8_t* region = wire + wire_len;
    const std::size_t region_len = size - 2 - wire_len;

    WireReader reader;
    PageCopy copy;
    std::vector<WireEvent> events;
    for (std::size_t at = 0; at < wire_len; at += piece)
        reader.feed(wire + at, std::min(piece, wire_len - at), events);
    // A page region as large as the hello says, its start from the input.
    std::vector<std::uint8_t> page(reader.hello().page_bytes, 0);
    if (!page.empty() && region_len > 0)
        std::memcpy(page.data(), region, std::min(region_len, page.size()));
    for (const WireEvent& e : events) {
        if (e.kind == RecordKind::report) {
            check(std::memchr(e.report.message_text, 0, sizeof e.report.message_text) != nullptr);
            check(std::memchr(e.report.offset, 0, sizeof e.report.offset) != nullptr);
            const PlantState s = plant_state_from(e.report);
            const std::string json = message_json(s) + positions_json(s) + link_event_json(s, 0) +
                                     message_event_json(s, 0);
            check(!json.empty());
        } else if (e.kind == RecordKind::page) {
            PageRect changed = e.page.changed;
            check(changed.x0 >= 0 && changed.x1 <= e.page.width && changed.y0 >= 0 &&
                  changed.y1 <= e.page.height);
            if (copy.take(page.data(), page.size(), reader.hello(), changed)) {
                check(copy.width() > 0 && copy.height() > 0);
                check(copy.pixels().size() ==
                      static_cast<std::size_t>(copy.width()) * copy.height());
            }
            // The same page, given as a region cut short.
            copy.take(page.data(), page.size() / 2, reader.hello(), changed);
        }
    }
    return 0;
}
