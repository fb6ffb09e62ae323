#include "link/frame_apply.h"

#include <cstring>

#include "link/receiver.h"
#include "link/state_image.h"
#include "link_support.h"
#include "protocol/protocol.h"

namespace r47::test {
namespace {

using link::state;

class Applied : public SerialUp {
  protected:
    void apply() { link::apply_frame(app::block_lengths); }
    Bytes image(std::size_t offset, std::size_t n) {
        return Bytes(state.at(offset), state.at(offset) + n);
    }
};

TEST_F(Applied, CopiesEachTypeIntoItsBlocks) {
    struct Case {
        std::uint8_t type;
        std::size_t length;  // on the wire
        std::size_t own_block;
        std::size_t own_size;
        bool common;
    };
    const Case cases[] = {
        {'U', 141, protocol::u_block, 52, true}, {'U', 255, protocol::u_block, 52, true},
        {'V', 164, protocol::v_block, 75, true}, {'V', 255, protocol::v_block, 75, true},
        {'W', 141, protocol::w_block, 52, true}, {'X', 141, protocol::x_block, 52, true},
        {'X', 200, protocol::x_block, 52, true}, {'Y', 8, protocol::y_block, 8, false},
        {'Y', 255, protocol::y_block, 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " of " << c.length);
        // Everything the frame must not touch holds a marker.
        std::memset(state.bytes, 0x5A, sizeof state.bytes);
        Bytes data = pattern(c.length, 1);
        feed(link_frame(c.type, data));
        apply();

        Bytes expected(state.size, 0x5A);
        std::copy(data.begin(), data.begin() + c.own_size, expected.begin() + c.own_block);
        if (c.common)
            std::copy(data.begin() + c.own_size, data.begin() + c.own_size + 89,
                      expected.begin() + protocol::common_block);
        EXPECT_EQ(image(0, state.size), expected);
    }
}

TEST_F(Applied, NothingIsCopiedBeforeTheFirstFrameAndTheLinkCountsAsLost) {
    Bytes before = image(0, state.size);
    apply();
    EXPECT_EQ(image(0, state.size), before);
    EXPECT_EQ(link::comm_lost, 1);
    EXPECT_TRUE(platform::interrupts_enabled());
}

TEST_F(Applied, LaterFrameOfAnotherTypeLeavesTheEarlierBlocks) {
    feed(link_frame('U', pattern(141, 1)));
    apply();
    feed(link_frame('Y', pattern(8, 100)));
    apply();
    EXPECT_EQ(image(protocol::u_block, 52), pattern(52, 1));
    EXPECT_EQ(image(protocol::common_block, 89), pattern(89, 53));
    EXPECT_EQ(image(protocol::y_block, 8), pattern(8, 100));

    // From now on only the "Y" block is put back on every pass; a write into the "U" block stays.
    state[protocol::u_block + 9] = 0xC3;
    state[protocol::y_block + 2] = 0xC3;
    apply();
    EXPECT_EQ(state[protocol::u_block + 9], 0xC3);
    EXPECT_EQ(state[protocol::y_block + 2], 102);
}

TEST_F(Applied, ShortFrameIsMadeUpFromOlderBufferBytes) {
    feed(link_frame('V', pattern(164, 1)));
    apply();
    feed(link_frame('V', pattern(10, 200)));
    apply();
    EXPECT_EQ(image(protocol::v_block, 10), pattern(10, 200));
    EXPECT_EQ(image(protocol::v_block + 10, 65), pattern(65, 11));
    EXPECT_EQ(image(protocol::common_block, 89), pattern(89, 76));
}

TEST_F(Applied, LinkCountsAsLostNinetyTicksAfterTheLastGoodFrame) {
    feed(link_frame('Y', pattern(8, 1)));
    apply();
    EXPECT_EQ(link::comm_lost, 0);
    tick(89);
    apply();
    EXPECT_EQ(link::comm_lost, 0);
    tick(1);
    apply();
    EXPECT_EQ(link::comm_lost, 1);
    // The blocks keep the last values, still applied on every pass.
    EXPECT_EQ(image(protocol::y_block, 8), pattern(8, 1));
    // A good frame ends the loss before the next pass draws.
    feed(link_frame('Y', pattern(8, 50)));
    EXPECT_EQ(link::comm_lost, 0);
    apply();
    EXPECT_EQ(link::comm_lost, 0);
    EXPECT_EQ(image(protocol::y_block, 8), pattern(8, 50));
}

TEST_F(Running, SilentControllerLeavesTheWaitingScreenAndAFrameSwitchesIt) {
    pass();
    EXPECT_EQ(link::comm_lost, 1);
    EXPECT_EQ(state[protocol::screen_number], 255);

    // A "Y" frame leaves the screen number alone; a "U" frame naming screen 3 switches in the
    // pass that applies it.
    h().serial_bytes(1, link_frame('Y', pattern(8, 1)));
    pass();
    EXPECT_EQ(state[protocol::screen_number], 255);
    EXPECT_EQ(link::comm_lost, 0);
    Bytes u(141, 0);
    u[52 + (protocol::screen_number - protocol::common_block)] = 3;
    h().serial_bytes(1, link_frame('U', u));
    pass();
    EXPECT_EQ(state[protocol::screen_number], 3);
}

TEST_F(Running, DiagnosticFlagSurvivesEveryFrame) {
    state[protocol::diag_overlay] = 1;
    for (std::uint8_t type : {'U', 'V', 'W', 'X', 'Y'}) {
        h().serial_bytes(1, link_frame(type, Bytes(255, 0)));
        pass();
        EXPECT_EQ(state[protocol::diag_overlay], 1) << type;
    }
}

}  // namespace
}  // namespace r47::test
