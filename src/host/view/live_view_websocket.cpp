#include "host/view/live_view_websocket.h"

#include <algorithm>

namespace r47::host {

namespace {

constexpr std::uint8_t op_continuation = 0x0, op_text = 0x1, op_binary = 0x2, op_close = 0x8,
                       op_ping = 0x9, op_pong = 0xA;

void frame_head(std::uint8_t opcode, std::uint64_t n, std::string& out) {
    out += static_cast<char>(0x80 | opcode);
    if (n < 126) {
        out += static_cast<char>(n);
    } else if (n <= 0xFFFF) {
        out += static_cast<char>(126);
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(n);
    } else {
        out += static_cast<char>(127);
        for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>(n >> shift);
    }
}

}  // namespace

void websocket_binary_frame(const char* bytes, std::size_t n, std::string& out) {
    frame_head(op_binary, n, out);
    out.append(bytes, n);
}

std::string websocket_close_frame(std::uint16_t code) {
    std::string out;
    frame_head(op_close, 2, out);
    out += static_cast<char>(code >> 8);
    out += static_cast<char>(code);
    return out;
}

WebSocketReader::Result WebSocketReader::fail(std::string& reply) {
    reply += websocket_close_frame(1002);  // protocol error
    return Result::bad;
}

WebSocketReader::Result WebSocketReader::feed(const std::uint8_t* bytes, std::size_t n,
                                              std::string& data, std::string& reply) {
    std::size_t at = 0;
    while (at < n) {
        if (!in_payload_) {
            head_[head_got_++] = bytes[at++];
            if (head_got_ < 2) continue;
            std::uint8_t b0 = head_[0], b1 = head_[1];
            std::size_t ext = (b1 & 0x7F) == 126 ? 2 : (b1 & 0x7F) == 127 ? 8 : 0;
            if (head_got_ < 2 + ext + 4) {
                if (head_got_ == 2) {
                    // What can be told from the first two bytes is told at once.
                    if ((b0 & 0x70) != 0 || (b1 & 0x80) == 0) return fail(reply);
                }
                continue;
            }
            fin_ = (b0 & 0x80) != 0;
            opcode_ = b0 & 0x0F;
            std::uint64_t len = b1 & 0x7F;
            if (ext > 0) {
                len = 0;
                for (std::size_t i = 0; i < ext; ++i) len = (len << 8) | head_[2 + i];
            }
            for (int i = 0; i < 4; ++i) mask_[i] = head_[2 + ext + i];
            head_got_ = 0;
            bool control = (opcode_ & 0x8) != 0;
            if (control) {
                if (!fin_ || len > 125 ||
                    (opcode_ != op_close && opcode_ != op_ping && opcode_ != op_pong))
                    return fail(reply);
            } else if (opcode_ == op_text || len > max_frame ||
                       (opcode_ == op_binary && in_message_) ||
                       (opcode_ == op_continuation && !in_message_) ||
                       (opcode_ != op_binary && opcode_ != op_continuation)) {
                return fail(reply);
            } else {
                in_message_ = !fin_;
            }
            left_ = len;
            done_ = 0;
            control_.clear();
            in_payload_ = true;
        }
        bool control = (opcode_ & 0x8) != 0;
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left_, n - at));
        for (std::size_t i = 0; i < take; ++i) {
            char c = static_cast<char>(bytes[at + i] ^ mask_[(done_ + i) & 3]);
            if (control)
                control_ += c;
            else
                data += c;
        }
        at += take;
        done_ += take;
        left_ -= take;
        if (left_ > 0) break;
        in_payload_ = false;
        if (opcode_ == op_close) {
            reply += websocket_close_frame(1000);
            return Result::closed;
        }
        if (opcode_ == op_ping) {
            frame_head(op_pong, control_.size(), reply);
            reply += control_;
        }
    }
    return Result::more;
}

}  // namespace r47::host
