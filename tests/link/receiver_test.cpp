#include "link/receiver.h"

#include <cstring>

#include "link/frame_apply.h"
#include "link/state_image.h"
#include "link_support.h"
#include "platform/uart.h"
#include "protocol/protocol.h"

namespace r47::test {
namespace {

using link::delivered_frame;

Bytes payload_prefix(std::size_t n) {
    return Bytes(delivered_frame.payload, delivered_frame.payload + n);
}

TEST_F(SerialUp, DeliversTheWorkedFrames) {
    struct Case {
        const char* what;
        Bytes wire;
        bool delivered;
        std::uint8_t type;
        std::uint8_t length;
    };
    const Case cases[] = {
        {"Y of eight zeros", {0xAA, 0x59, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0xF5}, true, 0x59, 8},
        {"U of length 0", {0xAA, 0x55, 0x00, 0x01}, true, 0x55, 0},
        {"wrong checksum", {0xAA, 0x59, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0xF6}, false, 0, 0},
        {"type 5A", {0xAA, 0x5A, 0x00, 0xFC}, false, 0, 0},
        {"type 54", {0xAA, 0x54, 0x00, 0x02}, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        link::receiver_power_on();
        // Earlier bytes in the buffer, to see that a short frame leaves them.
        std::memset(link::rx_buffer, 0x33, sizeof link::rx_buffer);
        std::uint64_t wakeups = platform::machine().wakeups;
        feed(c.wire);
        EXPECT_EQ(link::rx_state, link::rx_idle);
        EXPECT_EQ(platform::machine().wakeups - wakeups, c.delivered ? 1u : 0u);
        EXPECT_EQ(link::link_alive_ticks, c.delivered ? 90 : 0);
        EXPECT_EQ(delivered_frame.type, c.type);
        EXPECT_EQ(delivered_frame.length, c.length);
        if (c.delivered) {
            EXPECT_EQ(payload_prefix(c.length), Bytes(c.length, 0));
            EXPECT_EQ(delivered_frame.payload[c.length], 0x33);
            EXPECT_EQ(delivered_frame.payload[255], 0x33);
        }
    }
}

TEST_F(SerialUp, DeliversEveryTypeAndTheExtremeLengths) {
    for (std::uint8_t type = 0x55; type <= 0x59; ++type) {
        for (std::size_t n : {0u, 1u, 8u, 141u, 164u, 255u}) {
            SCOPED_TRACE(::testing::Message() << "type " << int(type) << " length " << n);
            std::memset(link::rx_buffer, 0xEE, sizeof link::rx_buffer);
            delivered_frame.type = 0;
            Bytes data = pattern(n, static_cast<std::uint8_t>(type + n));
            feed(link_frame(type, data));
            EXPECT_EQ(delivered_frame.type, type);
            EXPECT_EQ(delivered_frame.length, n);
            EXPECT_EQ(payload_prefix(n), data);
            // Up to offset 254 at most: the byte after the data is still the older one.
            EXPECT_EQ(delivered_frame.payload[n], 0xEE);
        }
    }
}

TEST_F(SerialUp, BadFrameLeavesTheLastGoodOneAndTheLinkFlag) {
    const Bytes good = link_frame('W', pattern(141, 1));
    feed(good);
    link::comm_lost = 1;
    link::link_alive_ticks = 40;
    Bytes bad = link_frame('X', pattern(141, 9));
    bad.back() ^= 0x01;
    feed(bad);
    EXPECT_EQ(delivered_frame.type, 'W');
    EXPECT_EQ(payload_prefix(141), pattern(141, 1));
    EXPECT_EQ(link::comm_lost, 1);
    EXPECT_EQ(link::link_alive_ticks, 40);
    // The next good frame clears the flag at once.
    feed(link_frame('Y', pattern(8, 7)));
    EXPECT_EQ(link::comm_lost, 0);
    EXPECT_EQ(link::link_alive_ticks, 90);
}

TEST_F(SerialUp, ResynchronisesOnTheNextStartByte) {
    struct Case {
        const char* what;
        Bytes before;  // what precedes a good "Y" frame on the line
    };
    const Bytes y = link_frame('Y', pattern(8, 0x40));
    const Case cases[] = {
        // The second AA is taken as a bad type: this frame is lost, the next one is not.
        {"AA AA 59", concat({{0xAA}, link_frame('Y', pattern(8, 0x10))})},
        {"noise", {0x00, 0x13, 0xFF, 0x55, 0x59}},
        {"false start, bad type", {0x01, 0xAA, 0x41, 0x07}},
        {"false start, bad checksum", {0xAA, 0x57, 0x02, 0x10, 0x20, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        link::receiver_power_on();
        feed(c.before);
        EXPECT_EQ(delivered_frame.type, 0);
        feed(y);
        EXPECT_EQ(delivered_frame.type, 'Y');
        EXPECT_EQ(payload_prefix(8), pattern(8, 0x40));
    }
}

TEST_F(SerialUp, PauseInsideAFrame) {
    struct Case {
        int pause_ticks;
        bool delivered;
    };
    const Case cases[] = {{1, true}, {2, true}, {3, false}, {5, false}};
    const Bytes f = link_frame('U', pattern(141, 3));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pause_ticks);
        link::receiver_power_on();
        feed(Bytes(f.begin(), f.begin() + 50));
        tick(c.pause_ticks);
        feed(Bytes(f.begin() + 50, f.end()));
        EXPECT_EQ(delivered_frame.type, c.delivered ? 'U' : 0);
        // Whatever became of it, the next complete frame is received normally.
        feed(link_frame('V', pattern(164, 5)));
        EXPECT_EQ(delivered_frame.type, 'V');
        EXPECT_EQ(payload_prefix(164), pattern(164, 5));
    }
}

TEST_F(SerialUp, ReceiverAloneKeepsOnlyTheLaterOfTwoFrames) {
    // Straight into the handler, byte by byte, with no pass in between: the receiver itself
    // keeps only the most recent good frame.
    const Bytes both = concat({link_frame('U', pattern(141, 1)), link_frame('Y', pattern(8, 200))});
    for (auto b : both) {
        platform::uart(1).receive(b);
        link::uart_receive_interrupt();
    }
    EXPECT_EQ(delivered_frame.type, 'Y');
    EXPECT_EQ(payload_prefix(8), pattern(8, 200));
    // The "U" frame's bytes beyond the eight are still in the payload, from the buffer.
    EXPECT_EQ(delivered_frame.payload[8], 9);
}

TEST_F(Running, TwoFramesInOneBurstAreBothApplied) {
    quiet();
    const Bytes u = link_frame('U', pattern(141, 1));
    const Bytes y = link_frame('Y', pattern(8, 200));
    h().serial_bytes(1, concat({u, y}));

    pass();
    // The first pass applies the "U" frame; the "Y" frame behind it waited for that.
    EXPECT_EQ(link::state[protocol::u_block], 1);
    EXPECT_EQ(link::state[protocol::common_block], 53);
    EXPECT_EQ(link::state[protocol::y_block], 0);

    pass();
    EXPECT_EQ(link::state[protocol::y_block], 200);
    EXPECT_EQ(link::state[protocol::y_block + 7], 207);
    EXPECT_EQ(link::state[protocol::u_block], 1);
    EXPECT_EQ(link::state[protocol::common_block], 53);
}

}  // namespace
}  // namespace r47::test
