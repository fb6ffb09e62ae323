// How long the next message from a viewer is, told from its first bytes before the VNC server
// reads it. The view hands a viewer's connection to the library only once a whole message is
// there, so the library's reads never wait for the rest of one (they would, up to 20 s, holding
// every other viewer up), and messages no viewer of ours needs never reach it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace r47::host {

// Where a viewer's connection stands, as far as its next message goes.
enum class ViewerStage {
    version,         // its 12-byte protocol version
    security_type,   // the one byte of the security type it chose (3.7 and later)
    authentication,  // the 16-byte response to the password challenge
    client_init,     // the one byte of the shared flag
    normal,          // the messages of a viewer that is watching
};

struct MessageSize {
    enum Kind { more, whole, refused } kind = more;
    std::size_t size = 0;  // whole: the message's length
};

// From the first n bytes of what is there (the first eight tell every length): whether those
// make a whole message, and how long the message is (0: not told yet); refused for what a
// view-only viewer has no business sending (file transfer, scaling, unknown types) and for
// messages longer than max_message.
MessageSize next_message_size(ViewerStage stage, const std::uint8_t* bytes, std::size_t n);

inline constexpr std::size_t max_message = 64 * 1024;

}  // namespace r47::host
