#include "link/serial.h"

#include <array>

#include "link/receiver.h"
#include "link_support.h"
#include "platform/pic.h"
#include "platform/uart.h"

namespace r47::test {
namespace {

using platform::PortWrite;

TEST_F(Powered, SerialStartProgramsThePortAsChosen) {
    struct Case {
        std::uint16_t port;
        std::uint16_t base;
        std::uint8_t vector;
        std::uint8_t mask_bit;
        int com;
    };
    const Case cases[] = {{1, 0x3F8, 0x0C, 0x10, 1}, {2, 0x2F8, 0x0B, 0x08, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        host = std::make_unique<host::ScriptedHost>();
        platform::machine_reset(*host);
        app::power_on();
        std::uint8_t mask_before = platform::pic().mask();
        std::vector<PortWrite> writes;
        platform::machine().port_writes = &writes;

        link::serial_start(c.port);
        platform::machine().port_writes = nullptr;

        EXPECT_EQ(link::uart_base, c.base);
        EXPECT_EQ(link::uart_vector, c.vector);
        EXPECT_EQ(link::uart_irq_mask, c.mask_bit);
        const std::uint16_t b = c.base;
        const std::vector<PortWrite> expected = {
            {static_cast<std::uint16_t>(b + 3), 0x03},
            {static_cast<std::uint16_t>(b + 1), 0x00},
            {static_cast<std::uint16_t>(b + 3), 0x80},
            {static_cast<std::uint16_t>(b + 0), 0x01},
            {static_cast<std::uint16_t>(b + 1), 0x00},
            {static_cast<std::uint16_t>(b + 3), 0x1B},
            {static_cast<std::uint16_t>(b + 4), 0x08},
            {0x21, static_cast<std::uint8_t>(mask_before & ~c.mask_bit)},
            {static_cast<std::uint16_t>(b + 1), 0x01},
        };
        EXPECT_EQ(writes, expected);

        EXPECT_EQ(platform::get_vector(c.vector), &link::uart_receive_interrupt);
        EXPECT_EQ(platform::get_vector(0x1C), &link::timer_tick);
        // The host was asked for the line once, as 115200 8E1, with DTR and RTS off.
        ASSERT_EQ(h().configurations[c.com - 1].size(), 1u);
        const auto& s = h().configurations[c.com - 1][0];
        EXPECT_EQ(s.baud, 115200u);
        EXPECT_EQ(s.data_bits, 8);
        EXPECT_EQ(s.stop_bits, 1);
        EXPECT_TRUE(s.parity);
        EXPECT_TRUE(s.even_parity);
        EXPECT_FALSE(s.stick_parity);
        EXPECT_FALSE(h().dtr[c.com - 1]);
        EXPECT_FALSE(h().rts[c.com - 1]);
        EXPECT_TRUE(h().configurations[2 - c.com].empty());
    }
}

TEST_F(Powered, ByteWaitingAtStartReachesTheReceiver) {
    // The interrupt is enabled only after the handler is in place, so a byte that was already
    // in the UART is taken by the receiver, not by whatever held the vector before.
    platform::uart(1).receive(0xAA);
    link::serial_start(1);
    EXPECT_EQ(link::rx_state, link::rx_start_seen);
}

TEST_F(Powered, SerialStopMasksTheLineAndLeavesTheOtherMaskBits) {
    struct Case {
        std::uint16_t port;
        std::uint8_t mask_at_start;
        std::uint8_t changed_meanwhile;  // bits someone else flipped while the link ran
    };
    const Case cases[] = {
        {1, 0xB8, 0x00}, {1, 0x00, 0x02}, {1, 0xFF, 0x41}, {2, 0xB8, 0x80}, {2, 0x00, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "port " << c.port << " mask " << int(c.mask_at_start));
        host = std::make_unique<host::ScriptedHost>();
        platform::machine_reset(*host);
        app::power_on();
        platform::out(0x21, c.mask_at_start);
        link::serial_start(c.port);
        std::uint8_t irq_bit = link::uart_irq_mask;
        EXPECT_EQ(platform::pic().mask() & irq_bit, 0);
        platform::out(0x21, platform::pic().mask() ^ c.changed_meanwhile);
        std::uint8_t found = platform::pic().mask();
        const auto regs_before = platform::uart(c.port).registers();

        link::serial_stop();

        EXPECT_EQ(platform::pic().mask(), found | irq_bit);
        const auto& r = platform::uart(c.port).registers();
        EXPECT_EQ(r.ier, 0x00);
        EXPECT_EQ(r.lcr, regs_before.lcr);
        EXPECT_EQ(r.mcr, regs_before.mcr);
        EXPECT_EQ(r.dll, regs_before.dll);
        EXPECT_EQ(r.dlm, regs_before.dlm);
    }
}

TEST_F(SerialUp, TickCountsDownAndBlinks) {
    struct Case {
        int ticks;
        std::uint8_t blink_phase;
        std::uint16_t resend;  // set to 55 at the start
        std::uint8_t alive;    // set to 90 at the start
    };
    const Case cases[] = {
        {0, 0x00, 55, 90},  {1, 0xFF, 54, 89},  {10, 0xFF, 45, 80}, {11, 0x00, 44, 79},
        {20, 0x00, 35, 70}, {21, 0xFF, 34, 69}, {54, 0x00, 1, 36},  {55, 0x00, 0, 35},
        {56, 0x00, 0, 34},  {89, 0xFF, 0, 1},   {90, 0xFF, 0, 0},   {91, 0x00, 0, 0},
    };
    link::status_resend_ticks = 55;
    link::link_alive_ticks = 90;
    int done = 0;
    for (const auto& c : cases) {
        tick(c.ticks - done);
        done = c.ticks;
        EXPECT_EQ(link::blink_phase, c.blink_phase) << "after " << c.ticks;
        EXPECT_EQ(link::status_resend_ticks, c.resend) << "after " << c.ticks;
        EXPECT_EQ(link::link_alive_ticks, c.alive) << "after " << c.ticks;
    }
}

TEST_F(SerialUp, SilenceOfThreeTicksPutsTheReceiverBackToIdle) {
    feed({0xAA, 0x57, 0x20, 0x01});  // a frame under way
    for (int i = 0; i < 5; ++i) {
        tick(1);
        feed({0x02});
        EXPECT_EQ(link::rx_state, link::rx_data) << "byte every tick, " << i;
    }
    tick(2);
    EXPECT_EQ(link::rx_state, link::rx_data);
    tick(1);
    EXPECT_EQ(link::rx_state, link::rx_idle);
    EXPECT_EQ(link::rx_gap_ticks, 2);
}

TEST_F(SerialUp, TickWakesTheLoopOnlyForWhatAPassActsOn) {
    struct Case {
        const char* what;
        std::uint16_t resend;
        std::uint8_t blink;
        std::uint8_t alive;
        std::uint16_t state;
        std::uint8_t gap;
        bool wakes;
    };
    const Case cases[] = {
        {"nothing due", 0, 5, 0, 0, 2, false},           {"resend falls due", 1, 5, 0, 0, 2, true},
        {"resend still counting", 2, 5, 0, 0, 2, false}, {"blink toggles", 0, 0, 0, 0, 2, true},
        {"link runs out", 0, 5, 1, 0, 2, true},          {"link still alive", 0, 5, 7, 0, 2, false},
        {"receiver gap reset", 0, 5, 0, 3, 0, false},
    };
    for (const auto& c : cases) {
        link::status_resend_ticks = c.resend;
        link::blink_ticks = c.blink;
        link::link_alive_ticks = c.alive;
        link::rx_state = c.state;
        link::rx_gap_ticks = c.gap;
        std::uint64_t before = platform::machine().wakeups;
        tick(1);
        EXPECT_EQ(platform::machine().wakeups - before, c.wakes ? 1u : 0u) << c.what;
    }
}

int previous_tick_calls = 0;
void counting_tick() {
    ++previous_tick_calls;
}

TEST_F(Powered, TickChainsToThePreviousHandler) {
    previous_tick_calls = 0;
    platform::set_vector(0x1C, counting_tick);
    link::serial_start(1);
    h().ticks(3);
    platform::interrupt_window();
    EXPECT_EQ(previous_tick_calls, 3);
    EXPECT_EQ(link::blink_phase, 0xFF);
}

// The link's hint speaks for its own handler only: with another handler on INT 1Ch, or one
// chained behind the link's, any tick may matter; with the vector given back, none does.
TEST_F(SerialUp, TheNextTickDueComesFromTheLinksCountsOnlyWhileItsHandlerHoldsTheVector) {
    link::status_resend_ticks = 30;
    link::link_alive_ticks = 20;
    link::blink_ticks = 40;
    EXPECT_EQ(platform::ticks_to_next_due(), 20u);

    platform::set_vector(0x1C, counting_tick);
    EXPECT_EQ(platform::ticks_to_next_due(), 1u);
    platform::set_vector(0x1C, link::timer_tick);

    const platform::Handler saved = link::saved_tick_handler;
    link::saved_tick_handler = counting_tick;
    EXPECT_EQ(platform::ticks_to_next_due(), 1u);
    link::saved_tick_handler = saved;

    link::serial_stop();
    EXPECT_EQ(platform::ticks_to_next_due(), platform::no_tick_due);
}

TEST_F(SerialUp, SendByteGoesOutOnTheChosenPort) {
    link::serial_send_byte(0x0F);
    link::serial_send_byte(0x6C);
    EXPECT_EQ(h().sent(1), (Bytes{0x0F, 0x6C}));
    EXPECT_TRUE(h().sent(2).empty());
}

TEST_F(Running, ShutdownPutsEveryVectorBack) {
    // Start again on a machine whose vectors someone else had hooked, to see that the saved
    // handlers (not the machine's defaults) come back.
    host = std::make_unique<host::ScriptedHost>();
    platform::machine_reset(*host);
    app::power_on();
    platform::set_vector(0x1C, counting_tick);
    std::array<platform::Handler, 256> before{};
    for (int v = 0; v < 256; ++v) before[v] = platform::get_vector(static_cast<std::uint8_t>(v));
    const char* argv[] = {"r47clcd"};
    int exit_code = -1;
    ASSERT_EQ(app::start(1, argv, exit_code), app::Started::running);
    EXPECT_NE(platform::get_vector(0x1C), before[0x1C]);
    EXPECT_NE(platform::get_vector(0x0C), before[0x0C]);
    EXPECT_NE(platform::get_vector(0x09), before[0x09]);
    quiet();

    app::shutdown();

    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(platform::get_vector(static_cast<std::uint8_t>(v)), before[v]) << "vector " << v;
}

TEST_F(Running, IdleTerminalWithSilentControllerWakesAboutTwiceASecond) {
    quiet();
    std::uint64_t before = platform::machine().wakeups;
    std::size_t sent_before = h().sent(1).size();
    // 182 ticks are ten seconds. The script gets one tick at a time, as the clock would give them.
    for (int i = 0; i < 182; ++i) {
        h().ticks(1);
        run_idle();
    }
    std::uint64_t wakeups = platform::machine().wakeups - before;
    // Blink steps at ticks 1, 11, ..., 181 and the status resend at 55, 110 and 165.
    EXPECT_EQ(wakeups, 19u + 3u);
    EXPECT_EQ(h().sent(1).size() - sent_before, 3u * 2u);
    std::printf("idle, silent controller: %llu wake-ups in 182 ticks (%.2f per second)\n",
                static_cast<unsigned long long>(wakeups), wakeups * 18.2065 / 182.0);
}

}  // namespace
}  // namespace r47::test
