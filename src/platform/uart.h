// One 8250 UART without FIFO, as at COM1 (0x3F8) and COM2 (0x2F8).
#pragma once

#include <cstdint>

#include "platform/host.h"

namespace r47::platform {

class Uart {
  public:
    struct Registers {
        std::uint8_t rbr = 0;      // +0 read, DLAB 0: byte last received (re-reads return it)
        std::uint8_t ier = 0;      // +1, DLAB 0: bit 0 received data; other sources not modelled
        std::uint8_t lcr = 0;      // +3: bits 0-1 length, 2 stop, 3 parity, 4 even, 5 stick, 7 DLAB
        std::uint8_t mcr = 0;      // +4: bit 0 DTR, 1 RTS, 2 OUT1, 3 OUT2 (gates the IRQ line)
        std::uint8_t lsr = 0x60;   // +5: bit 0 data ready, 1 overrun, 5 THR empty, 6 TX empty
        std::uint8_t msr = 0;      // +6
        std::uint8_t scratch = 0;  // +7
        std::uint8_t dll = 0;      // +0, DLAB 1
        std::uint8_t dlm = 0;      // +1, DLAB 1
    };

    Uart(Host* host, int com) : host_(host), com_(com) {}

    std::uint8_t read(std::uint16_t offset);
    void write(std::uint16_t offset, std::uint8_t value);

    // A byte arrives from the line (overwrites an unread one and sets overrun).
    void receive(std::uint8_t byte);
    // IIR as it reads now: 0x04 received data pending (IER bit 0 and LSR data ready), 0x01
    // nothing. Inline, as the machine samples the line after every access to the UART.
    std::uint8_t interrupt_identification() const {
        return (regs_.ier & 0x01) && (regs_.lsr & 0x01) ? 0x04 : 0x01;
    }
    // The UART's interrupt output as it reaches the PIC: a pending source gated by OUT2 (MCR
    // bit 3).
    bool irq_asserted() const { return (regs_.mcr & 0x08) && interrupt_identification() != 0x01; }

    const Registers& registers() const { return regs_; }
    std::uint32_t configurations() const { return configurations_; }

  private:
    Host* host_;
    int com_;
    Registers regs_;
    std::uint32_t configurations_ = 0;
    bool modem_reported_ = false;
};

}  // namespace r47::platform
