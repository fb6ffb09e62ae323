// A browser's WebSocket frames, in pieces of any size: the reader gives no more payload than
// came, stops at the first broken frame, and gives the same bytes however the input is cut.
#include <cstdlib>
#include <string>

#include "host/view/live_view_websocket.h"

using namespace r47::host;

namespace {

WebSocketReader::Result read_all(const std::uint8_t* data, std::size_t size, std::size_t piece,
                                 std::string& out) {
    WebSocketReader reader;
    std::string reply;
    for (std::size_t at = 0; at < size; at += piece) {
        std::size_t n = std::min(piece, size - at);
        auto r = reader.feed(data + at, n, out, reply);
        if (r != WebSocketReader::Result::more) return r;
    }
    return WebSocketReader::Result::more;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::size_t piece = 1 + data[0] % 17;
    std::string whole, cut;
    auto a = read_all(data + 1, size - 1, size, whole);
    auto b = read_all(data + 1, size - 1, piece, cut);
    if (whole.size() > size || a != b || whole != cut) std::abort();
    return 0;
}
