// Every good frame reaches the state image, however the bytes arrive: the controller sending
// each type in turn as fast as the line allows, handed over all at once or in the chunks a
// USB-serial adapter delivers (about every 16 ms).
#include <gtest/gtest.h>

#include <vector>

#include "app/program.h"
#include "fixture.h"
#include "host/scripted/fields.h"
#include "link/state_image.h"
#include "platform/machine.h"
#include "protocol/protocol.h"

namespace r47::test {

namespace {

struct Counts {
    int sent = 0;
    int applied = 0;
    bool in_order = true;
};

// Sends `rounds` rounds of U V W X Y frames, each carrying its sequence number (live_count for
// the frames with the common block, the first "Y" block byte for "Y"), in chunks of `chunk`
// bytes with a tick after every 16 ms worth of them; counts the numbers each pass sees.
Counts run(host::ScriptedHost& h, int rounds, std::size_t chunk) {
    const char* args[] = {"r47clcd"};
    int code = 0;
    EXPECT_EQ(app::start(1, args, code), app::Started::running);
    host::Image image{};
    std::vector<std::uint8_t> wire;
    Counts c;
    for (int r = 0; r < rounds; ++r) {
        for (char t : {'U', 'V', 'W', 'X', 'Y'}) {
            auto n = static_cast<std::uint8_t>(++c.sent);  // from 1: the image starts at 0
            image[protocol::live_count] = n;
            image[protocol::y_block] = n;
            auto f = host::build_frame(image, t);
            wire.insert(wire.end(), f.begin(), f.end());
        }
    }
    // 115200 baud with 11 bits a byte: about 168 bytes in 16 ms, 576 in a tick.
    double bytes_per_tick = 115200.0 / 11 * 0.0549254;
    double since_tick = 0;
    for (std::size_t at = 0; at < wire.size(); at += chunk) {
        std::size_t n = std::min(chunk, wire.size() - at);
        h.serial_bytes(1, std::vector<std::uint8_t>(wire.begin() + static_cast<long>(at),
                                                    wire.begin() + static_cast<long>(at + n)));
        since_tick += static_cast<double>(n);
        if (since_tick >= bytes_per_tick) {
            h.ticks(1);
            since_tick -= bytes_per_tick;
        }
    }
    int expected = 1;
    std::uint8_t last_common = 0, last_y = 0;
    bool busy = false;
    for (int guard = 0; guard < 100000 && (busy || !h.script_empty() || platform::input_pending() ||
                                           platform::wakeup_pending());
         ++guard) {
        app::run_pass(busy);
        std::uint8_t common = link::state[protocol::live_count];
        std::uint8_t y = link::state[protocol::y_block];
        // A pass shows the frame it applied: its number is the next one due.
        if (common != last_common || y != last_y) {
            std::uint8_t seen = common != last_common ? common : y;
            if (seen != static_cast<std::uint8_t>(expected)) c.in_order = false;
            ++expected;
            ++c.applied;
            last_common = common;
            last_y = y;
        }
        if (!busy) platform::halt();
    }
    app::shutdown();
    return c;
}

}  // namespace

using EveryFrame = Powered;

TEST_F(EveryFrame, IsAppliedWhetherItArrivesInOneBurstOrInAdapterChunks) {
    struct Case {
        const char* name;
        std::size_t chunk;
    };
    for (const Case& k :
         {Case{"one burst", 1u << 20}, Case{"16 ms chunks", 168}, Case{"byte by byte", 1}}) {
        SCOPED_TRACE(k.name);
        platform::machine_reset(h());
        app::power_on();
        Counts c = run(h(), 40, k.chunk);
        EXPECT_EQ(c.sent, 200);
        EXPECT_EQ(c.applied, c.sent);
        EXPECT_TRUE(c.in_order);
        std::printf("%s: %d frames sent, %d applied\n", k.name, c.sent, c.applied);
    }
}

}  // namespace r47::test
