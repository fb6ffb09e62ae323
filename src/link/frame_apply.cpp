#include "link/frame_apply.h"

#include <cstring>

#include "link/receiver.h"
#include "link/state_image.h"
#include "platform/machine.h"
#include "protocol/protocol.h"

namespace r47::link {

namespace {

// A frame's own block first, then (for every type but "Y") the common block behind it.
void copy_blocks(std::size_t own_block, std::uint8_t own_length, bool with_common,
                 std::uint8_t common_length) {
    std::memcpy(state.at(own_block), delivered_frame.payload, own_length);
    if (with_common)
        std::memcpy(state.at(protocol::common_block), delivered_frame.payload + own_length,
                    common_length);
}

}  // namespace

void apply_frame(const std::uint8_t* lengths) {
    // The receiver cannot replace the frame in the middle of the copy, nor clear comm_lost
    // between the test and the store.
    platform::disable_interrupts();
    // The amounts come from the table, never from the frame's length byte: a short frame is
    // made up from older bytes of the payload buffer, the excess of a long one is ignored.
    switch (delivered_frame.type) {
        case protocol::frame_u:
            copy_blocks(protocol::u_block, lengths[protocol::lengths_u], true,
                        lengths[protocol::lengths_common]);
            break;
        case protocol::frame_v:
            copy_blocks(protocol::v_block, lengths[protocol::lengths_v], true,
                        lengths[protocol::lengths_common]);
            break;
        case protocol::frame_w:
            copy_blocks(protocol::w_block, lengths[protocol::lengths_w], true,
                        lengths[protocol::lengths_common]);
            break;
        case protocol::frame_x:
            copy_blocks(protocol::x_block, lengths[protocol::lengths_x], true,
                        lengths[protocol::lengths_common]);
            break;
        case protocol::frame_y:
            copy_blocks(protocol::y_block, lengths[protocol::lengths_y], false, 0);
            break;
        default:
            break;  // no good frame yet
    }
    if (link_alive_ticks == 0) comm_lost = 1;
    platform::enable_interrupts();
}

}  // namespace r47::link
