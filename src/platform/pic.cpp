#include "platform/pic.h"

#include "platform/fault.h"

namespace r47::platform {

std::uint8_t Pic::read(std::uint16_t port) {
    if (port == 0x21) return imr_;
    fault("pic", "read of an unmodelled port", port);
}

void Pic::write(std::uint16_t port, std::uint8_t value) {
    if (port == 0x21) {
        imr_ = value;
        return;
    }
    if (port == 0x20 && value == 0x20) {
        // Non-specific EOI: the highest-priority line in service is done.
        for (int irq = 0; irq < 8; ++irq) {
            if (isr_ & (1u << irq)) {
                isr_ = static_cast<std::uint8_t>(isr_ & ~(1u << irq));
                break;
            }
        }
        return;
    }
    fault("pic", "write of an unmodelled port or command", (port << 8) | value);
}

int Pic::next_deliverable() const {
    for (int irq = 0; irq < 8; ++irq) {
        // A line in service blocks itself and every lower-priority line until its EOI.
        if (isr_ & (1u << irq)) return -1;
        if ((irr_ & (1u << irq)) && !(imr_ & (1u << irq))) return irq;
    }
    return -1;
}

void Pic::acknowledge(int irq) {
    irr_ = static_cast<std::uint8_t>(irr_ & ~(1u << irq));
    isr_ = static_cast<std::uint8_t>(isr_ | (1u << irq));
}

}  // namespace r47::platform
