// The WebSocket form of the view's protocol, as the browser page speaks it: the viewer's frames
// unwrapped into the plain byte stream the VNC server reads, and the server's bytes wrapped into
// binary frames. The handshake is live_view_request's; this is only the framing after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace r47::host {

// Reads a viewer's frames as they come, in pieces of any size. Data frames (binary, and their
// continuations) give their payload; a ping is answered with a pong, a close with a close.
class WebSocketReader {
  public:
    enum class Result { more, closed, bad };

    // Unwraps what arrived: payload bytes are appended to data, frames to send back to reply.
    // closed: the viewer closed (reply holds the closing frame); bad: the viewer broke the
    // framing (unmasked, a text frame, a control frame too long or in pieces, reserved bits,
    // a frame longer than max_frame), and reply holds a closing frame saying so.
    Result feed(const std::uint8_t* bytes, std::size_t n, std::string& data, std::string& reply);

    static constexpr std::uint64_t max_frame = 1u << 20;

  private:
    Result fail(std::string& reply);
    // The frame being read: its head (at most 14 bytes), then its payload.
    std::uint8_t head_[14] = {};
    std::size_t head_got_ = 0;
    bool in_payload_ = false;
    bool in_message_ = false;  // a data message's first frame came, not yet its last
    std::uint8_t opcode_ = 0;
    bool fin_ = false;
    std::uint8_t mask_[4] = {};
    std::uint64_t left_ = 0, done_ = 0;
    std::string control_;  // a control frame's payload, unmasked
};

// Appends one binary frame (unmasked, as a server sends) holding bytes.
void websocket_binary_frame(const char* bytes, std::size_t n, std::string& out);

// A closing frame with its status code.
std::string websocket_close_frame(std::uint16_t code);

}  // namespace r47::host
