// The 8259 interrupt controller as the PC programs it: mask register at 0x21, non-specific EOI
// at 0x20, IRQ n raising vector 8 + n. Edge-triggered, as on the PC.
#pragma once

#include <cstdint>

namespace r47::platform {

class Pic {
  public:
    std::uint8_t read(std::uint16_t port);
    void write(std::uint16_t port, std::uint8_t value);

    void request(int irq) { irr_ |= static_cast<std::uint8_t>(1u << irq); }
    // The highest-priority request that the mask and the in-service lines let through, or -1.
    int next_deliverable() const;
    // The CPU acknowledges: the request moves to in-service.
    void acknowledge(int irq);

    std::uint8_t mask() const { return imr_; }
    std::uint8_t in_service() const { return isr_; }
    std::uint8_t requests() const { return irr_; }

  private:
    std::uint8_t imr_ = 0xB8;  // as the BIOS leaves it: timer, keyboard, cascade, floppy open
    std::uint8_t irr_ = 0;
    std::uint8_t isr_ = 0;
};

}  // namespace r47::platform
