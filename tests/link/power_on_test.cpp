#include "link/power_on.h"

#include <cstring>

#include "link/receiver.h"
#include "link/serial.h"
#include "link/soft_keys.h"
#include "link/state_image.h"
#include "link_support.h"
#include "protocol/protocol.h"

namespace r47::test {
namespace {

// A run leaves every global of the link somewhere else; power_on puts them all back, so that
// the next test or tool starts from program start.
TEST_F(Running, PowerOnPutsTheLinkBackToProgramStart) {
    h().serial_bytes(1, link_frame('V', pattern(164, 9)));
    h().scan_codes({0x3B, 0x3E});
    h().ticks(7);
    h().serial_bytes(1, {0xAA, 0x55, 0x20, 0x01});
    for (int i = 0; i < 6; ++i) pass();
    link::state[protocol::diag_overlay] = 1;
    app::shutdown();

    link::power_on();

    EXPECT_EQ(link::uart_base, 0x3F8);
    EXPECT_EQ(link::uart_vector, 0x0C);
    EXPECT_EQ(link::uart_irq_mask, 0x10);
    EXPECT_EQ(link::saved_uart_handler, nullptr);
    EXPECT_EQ(link::saved_tick_handler, nullptr);
    EXPECT_EQ(link::saved_keyboard_handler, nullptr);
    EXPECT_EQ(link::status_resend_ticks, 0);
    EXPECT_EQ(link::blink_ticks, 0);
    EXPECT_EQ(link::blink_phase, 0x00);
    EXPECT_EQ(link::link_alive_ticks, 0);
    EXPECT_EQ(link::rx_gap_ticks, 2);
    EXPECT_EQ(link::rx_state, link::rx_idle);
    EXPECT_EQ(link::rx_type, 0);
    EXPECT_EQ(link::rx_length, 0);
    EXPECT_EQ(link::rx_index, 0);
    EXPECT_EQ(link::rx_sum, 0);
    EXPECT_EQ(Bytes(link::rx_buffer, link::rx_buffer + 256), Bytes(256, 0));
    EXPECT_EQ(link::delivered_frame.type, 0);
    EXPECT_EQ(link::delivered_frame.length, 0);
    EXPECT_EQ(Bytes(link::delivered_frame.payload, link::delivered_frame.payload + 256),
              Bytes(256, 0));
    EXPECT_EQ(link::comm_lost, 0);
    EXPECT_EQ(Bytes(link::state.bytes, link::state.bytes + link::state.size),
              Bytes(link::state.size, 0));
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(link::soft_key_down[k], 0);
        EXPECT_EQ(link::last_sent_key[k], 0xFFFF);
    }
    EXPECT_EQ(link::last_sent_selector, 0xFF);
}

}  // namespace
}  // namespace r47::test
