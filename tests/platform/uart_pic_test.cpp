// The 8250 and the 8259 at register level, and interrupt delivery through the machine.
#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/machine.h"
#include "platform/machine_state.h"
#include "platform/pic.h"
#include "platform/uart.h"

namespace r47::test {

using platform::in;
using platform::out;

namespace {

int handled = 0;
std::uint8_t last_byte = 0;

// A receive handler as a program would write it: IIR, RBR, EOI.
void receive_handler() {
    ++handled;
    if (in(0x3FA) & 0x04) last_byte = in(0x3F8);
    out(0x20, 0x20);
}

class UartModel : public Powered {
  protected:
    void SetUp() override {
        Powered::SetUp();
        handled = 0;
        last_byte = 0;
    }
    // The line as the program sets it up: 115200 8E1.
    static void program_line() {
        out(0x3FB, 0x03);
        out(0x3F9, 0x00);
        out(0x3FB, 0x80);
        out(0x3F8, 0x01);
        out(0x3F9, 0x00);
        out(0x3FB, 0x1B);
    }
};

}  // namespace

TEST_F(UartModel, ReceiveBufferLineStatusAndIdentification) {
    program_line();
    out(0x3F9, 0x01);                   // received-data interrupt
    EXPECT_EQ(in(0x3FA), 0x01);         // nothing pending
    EXPECT_EQ(in(0x3FD) & 0x61, 0x60);  // THR and transmitter empty, no data
    platform::uart(1).receive(0x42);
    EXPECT_EQ(in(0x3FA), 0x04);
    EXPECT_EQ(in(0x3FD) & 0x01, 0x01);
    EXPECT_EQ(in(0x3F8), 0x42);
    EXPECT_EQ(in(0x3F8), 0x42);  // without a FIFO a second read returns the same byte
    EXPECT_EQ(in(0x3FA), 0x01);
    EXPECT_EQ(in(0x3FD) & 0x01, 0x00);
    // Two bytes with no read between: the second overwrites the first and sets overrun once.
    platform::uart(1).receive(1);
    platform::uart(1).receive(2);
    EXPECT_EQ(in(0x3FD) & 0x03, 0x03);
    EXPECT_EQ(in(0x3FD) & 0x02, 0x00);
    EXPECT_EQ(in(0x3F8), 2);
}

TEST_F(UartModel, DlabSwitchesOffsetsZeroAndOneToTheDivisor) {
    out(0x3FB, 0x80);
    out(0x3F8, 0x0C);
    out(0x3F9, 0x00);
    EXPECT_EQ(in(0x3F8), 0x0C);
    EXPECT_EQ(in(0x3F9), 0x00);
    EXPECT_TRUE(h().sent(1).empty());  // the divisor write is not a byte sent
    out(0x3FB, 0x03);
    EXPECT_EQ(in(0x3F9), 0x00);  // IER again
    out(0x3F8, 0x55);
    EXPECT_EQ(h().sent(1), (std::vector<std::uint8_t>{0x55}));
}

TEST_F(UartModel, TheHostLineIsConfiguredOnceWhenTheDivisorLatchCloses) {
    program_line();
    ASSERT_EQ(h().configurations[0].size(), 1u);
    const auto& s = h().configurations[0][0];
    EXPECT_EQ(s.baud, 115200u);
    EXPECT_EQ(s.data_bits, 8);
    EXPECT_EQ(s.stop_bits, 1);
    EXPECT_TRUE(s.parity);
    EXPECT_TRUE(s.even_parity);
    out(0x3FC, 0x08);  // OUT2: DTR and RTS stay off
    EXPECT_FALSE(h().dtr[0]);
    EXPECT_FALSE(h().rts[0]);
    out(0x3FB, 0x1B);  // rewriting LCR without the latch changes nothing on the line
    EXPECT_EQ(h().configurations[0].size(), 1u);
}

TEST_F(UartModel, AnInterruptNeedsIerOut2AndThePicMask) {
    struct Gate {
        const char* name;
        std::uint8_t ier, mcr, imr;
        bool delivered;
    };
    const Gate gates[] = {
        {"all open", 0x01, 0x08, 0xA8, true},
        {"IER off", 0x00, 0x08, 0xA8, false},
        {"OUT2 off", 0x01, 0x00, 0xA8, false},
        {"IRQ4 masked", 0x01, 0x08, 0xB8, false},
    };
    for (const auto& g : gates) {
        SCOPED_TRACE(g.name);
        platform::machine_reset(h());
        program_line();
        platform::set_vector(platform::vector_com1, receive_handler);
        handled = 0;
        last_byte = 0;
        out(0x3F9, g.ier);
        out(0x3FC, g.mcr);
        out(0x21, g.imr);
        h().serial_bytes(1, {0x77});
        platform::interrupt_window();
        EXPECT_EQ(handled > 0, g.delivered);
        EXPECT_EQ(last_byte, g.delivered ? 0x77 : 0);
    }
}

TEST_F(UartModel, HandlersNeverRunWhileTheFlagIsClear) {
    program_line();
    platform::set_vector(platform::vector_com1, receive_handler);
    out(0x3F9, 0x01);
    out(0x3FC, 0x08);
    out(0x21, 0xA8);
    platform::disable_interrupts();
    h().serial_bytes(1, {1, 2, 3});
    platform::interrupt_window();  // the top of a pass sets the flag: that is the window
    EXPECT_EQ(handled, 3);
    platform::disable_interrupts();
    h().serial_bytes(1, {4});
    EXPECT_EQ(handled, 3);
    platform::enable_interrupts();
    EXPECT_EQ(handled, 4);
    EXPECT_EQ(last_byte, 4);
}

TEST_F(UartModel, PicMaskReadsBackAndEoiFreesTheLine) {
    auto& pic = platform::pic();
    EXPECT_EQ(in(0x21), 0xB8);
    out(0x21, 0xA8);
    EXPECT_EQ(in(0x21), 0xA8);
    pic.request(4);
    EXPECT_EQ(pic.next_deliverable(), 4);
    pic.acknowledge(4);
    pic.request(4);
    pic.request(5);
    out(0x21, 0x88);
    EXPECT_EQ(pic.next_deliverable(), -1);  // in service blocks itself and lower priorities
    out(0x20, 0x20);
    EXPECT_EQ(pic.next_deliverable(), 4);
}

}  // namespace r47::test
