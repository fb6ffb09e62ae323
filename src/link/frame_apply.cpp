#include "link/frame_apply.h"

#include <cstring>

#include "link/receiver.h"
#include "link/state_image.h"
#include "platform/machine.h"

namespace r47::link {

namespace {

// Indexes into the block length table.
constexpr int len_u = 0;
constexpr int len_v = 1;
constexpr int len_common = 2;
constexpr int len_w = 3;
constexpr int len_x = 4;
constexpr int len_y = 5;

// A frame's own block first, then (for every type but "Y") the common block behind it.
void copy_blocks(std::size_t own_block, std::uint8_t own_length, bool with_common,
                 std::uint8_t common_length) {
    std::memcpy(state.at(own_block), delivered_frame.payload, own_length);
    if (with_common)
        std::memcpy(state.at(common_block), delivered_frame.payload + own_length, common_length);
}

}  // namespace

void apply_frame(const std::uint8_t* lengths) {
    // The receiver cannot replace the frame in the middle of the copy, nor clear comm_lost
    // between the test and the store.
    platform::disable_interrupts();
    // The amounts come from the table, never from the frame's length byte: a short frame is
    // made up from older bytes of the payload buffer, the excess of a long one is ignored.
    switch (delivered_frame.type) {
        case 'U':
            copy_blocks(u_block, lengths[len_u], true, lengths[len_common]);
            break;
        case 'V':
            copy_blocks(v_block, lengths[len_v], true, lengths[len_common]);
            break;
        case 'W':
            copy_blocks(w_block, lengths[len_w], true, lengths[len_common]);
            break;
        case 'X':
            copy_blocks(x_block, lengths[len_x], true, lengths[len_common]);
            break;
        case 'Y':
            copy_blocks(y_block, lengths[len_y], false, 0);
            break;
        default:
            break;  // no good frame yet
    }
    if (link_alive_ticks == 0) comm_lost = 1;
    platform::enable_interrupts();
}

}  // namespace r47::link
