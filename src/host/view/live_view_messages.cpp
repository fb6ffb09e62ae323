#include "host/view/live_view_messages.h"

namespace r47::host {

namespace {

MessageSize whole_if(std::size_t need, std::size_t n) {
    if (need > max_message) return {MessageSize::refused, need};
    return n >= need ? MessageSize{MessageSize::whole, need} : MessageSize{MessageSize::more, need};
}

std::uint32_t be16(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 8) | p[1];
}
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

}  // namespace

MessageSize next_message_size(ViewerStage stage, const std::uint8_t* bytes, std::size_t n) {
    switch (stage) {
        case ViewerStage::version:
            return whole_if(12, n);
        case ViewerStage::security_type:
            return whole_if(1, n);
        case ViewerStage::authentication:
            return whole_if(16, n);
        case ViewerStage::client_init:
            return whole_if(1, n);
        case ViewerStage::normal:
            break;
    }
    if (n == 0) return {};
    switch (bytes[0]) {
        case 0:
            return whole_if(20, n);  // SetPixelFormat
        case 2:                      // SetEncodings: a count, then that many
            if (n < 4) return whole_if(4, n);
            return whole_if(4 + 4 * std::size_t{be16(bytes + 2)}, n);
        case 3:
            return whole_if(10, n);  // FramebufferUpdateRequest
        case 4:
            return whole_if(8, n);  // KeyEvent: read, counted and dropped
        case 5:
            return whole_if(6, n);  // PointerEvent: likewise
        case 6: {                   // ClientCutText: likewise; negative lengths are the
                                    // extended clipboard's, the same number of bytes
            if (n < 8) return whole_if(8, n);
            std::int64_t len = static_cast<std::int32_t>(be32(bytes + 4));
            if (len < 0) len = -len;
            return whole_if(8 + static_cast<std::size_t>(len), n);
        }
        case 251:  // SetDesktopSize: a viewer whose window changed asks; the library says no
            if (n < 8) return whole_if(8, n);
            return whole_if(8 + 16 * std::size_t{bytes[6]}, n);
        default:
            return {MessageSize::refused, 0};
    }
}

}  // namespace r47::host
