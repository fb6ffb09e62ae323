// Whatever arrives on the line, interleaved with ticks and passes: the receiver and the frame
// application stay inside their buffers, never touch the terminal's own bytes, and a good frame
// always lands whole in its blocks.
#include <cstdlib>
#include <cstring>

#include "app/program.h"
#include "host/scripted/scripted_host.h"
#include "link/frame_apply.h"
#include "link/receiver.h"
#include "link/serial.h"
#include "link/state_image.h"
#include "platform/machine.h"
#include "protocol/protocol.h"

using namespace r47;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

std::size_t own_block(std::uint8_t type) {
    switch (type) {
        case 'U':
            return protocol::u_block;
        case 'V':
            return protocol::v_block;
        case 'W':
            return protocol::w_block;
        case 'X':
            return protocol::x_block;
        default:
            return protocol::y_block;
    }
}

void apply_and_check() {
    // Handlers run only at interrupt windows: this is the frame that the critical section
    // copies (the window at its end may already bring the next one).
    static link::DeliveredFrame applied;
    applied = link::delivered_frame;
    link::apply_frame(app::block_lengths);
    for (std::size_t i = 0; i <= protocol::diag_overlay; ++i) check(link::state[i] == 0);
    if (applied.type == 0) return;
    check(applied.type >= 'U' && applied.type <= 'Y');
    std::size_t n = applied.type == 'Y' ? 8 : applied.type == 'V' ? 75 : 52;
    check(std::memcmp(link::state.at(own_block(applied.type)), applied.payload, n) == 0);
    if (applied.type != 'Y')
        check(std::memcmp(link::state.at(protocol::common_block),
                          applied.payload + (n == 75 ? 75 : 52), 89) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static host::ScriptedHost* host = nullptr;
    delete host;
    host = new host::ScriptedHost();
    platform::machine_reset(*host);
    app::power_on();
    link::serial_start(1);

    // Pairs of (what, value): mostly line bytes, now and then a few ticks and a pass.
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        if ((data[i] & 0x07) != 0x07) {
            host->serial_bytes(1, {data[i + 1]});
            continue;
        }
        host->ticks(data[i + 1] & 0x03);
        platform::interrupt_window();
        apply_and_check();
    }
    platform::interrupt_window();
    apply_and_check();
    link::serial_stop();
    return 0;
}
