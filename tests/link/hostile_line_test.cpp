// A line that floods the terminal with what is not a frame: noise with no start byte, nothing but
// start bytes, endless longest frames with wrong sums. The terminal keeps its passes going, says
// the link is lost, and takes the next good frame as if nothing had happened.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "app/program.h"
#include "fixture.h"
#include "host/scripted/fields.h"
#include "link/receiver.h"
#include "link/state_image.h"
#include "platform/machine.h"
#include "protocol/protocol.h"

namespace r47::test {

using HostileLine = Powered;

TEST_F(HostileLine, FloodsOfWhatIsNotAFrameChangeNothingAndTheNextGoodFrameIsTaken) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> (*bytes)();
    };
    const Case cases[] = {
        {"noise without a start byte",
         [] {
             std::vector<std::uint8_t> v;
             std::mt19937 rng(7);
             for (int i = 0; i < 60000; ++i) {
                 auto b = static_cast<std::uint8_t>(rng());
                 v.push_back(b == 0xAA ? 0x55 : b);
             }
             return v;
         }},
        {"only start bytes", [] { return std::vector<std::uint8_t>(60000, 0xAA); }},
        {"endless longest frames with wrong sums",
         [] {
             std::vector<std::uint8_t> v;
             for (int f = 0; f < 230; ++f) {
                 v.insert(v.end(), {0xAA, 0x55, 0xFF});
                 v.insert(v.end(), 255, static_cast<std::uint8_t>(f));
                 v.push_back(0x00);  // never the right sum for these
             }
             return v;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::machine_reset(h());
        app::power_on();
        const char* args[] = {"r47clcd"};
        int code = 0;
        ASSERT_EQ(app::start(1, args, code), app::Started::running);
        auto flood = c.bytes();
        // A tick for every 576 bytes, as the line's rate would space them.
        for (std::size_t at = 0; at < flood.size(); at += 576) {
            std::size_t n = std::min<std::size_t>(576, flood.size() - at);
            h().serial_bytes(1,
                             std::vector<std::uint8_t>(flood.begin() + static_cast<long>(at),
                                                       flood.begin() + static_cast<long>(at + n)));
            h().ticks(1);
        }
        bool busy = false;
        int passes = 0;
        while (busy || !h().script_empty() || platform::input_pending() ||
               platform::wakeup_pending()) {
            ASSERT_TRUE(app::run_pass(busy));
            if (!busy) platform::halt();
            ASSERT_LT(++passes, 10000) << "the loop never settles";
        }
        EXPECT_EQ(link::state[protocol::screen_number], 255);  // nothing was taken as a frame
        EXPECT_EQ(link::comm_lost, 1);                         // and the silence shows
        // The controller comes to its senses: its next good frame is taken at once.
        host::Image image{};
        std::string error;
        ASSERT_TRUE(host::apply_fields(image, "screen_number 26", error)) << error;
        h().ticks(3);  // the receiver gives up the half frame the flood may have left
        h().serial_bytes(1, host::build_frame(image, 'U'));
        for (int i = 0; i < 8; ++i) {
            app::run_pass(busy);
            if (!busy) platform::halt();
        }
        EXPECT_EQ(link::state[protocol::screen_number], 26);
        EXPECT_EQ(link::comm_lost, 0);
        app::shutdown();
    }
}

}  // namespace r47::test
