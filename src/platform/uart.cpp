#include "platform/uart.h"

#include "platform/fault.h"
#include "platform/recorder.h"

namespace r47::platform {

namespace {
constexpr std::uint8_t lsr_data_ready = 0x01;
constexpr std::uint8_t lsr_overrun = 0x02;
constexpr std::uint8_t lcr_dlab = 0x80;
constexpr std::uint8_t mcr_dtr = 0x01;
constexpr std::uint8_t mcr_rts = 0x02;
constexpr std::uint8_t mcr_loopback = 0x10;
}  // namespace

void Uart::receive(std::uint8_t byte) {
    if (regs_.lsr & lsr_data_ready) regs_.lsr |= lsr_overrun;
    regs_.rbr = byte;
    regs_.lsr |= lsr_data_ready;
}

std::uint8_t Uart::read(std::uint16_t offset) {
    bool dlab = regs_.lcr & lcr_dlab;
    switch (offset) {
        case 0:
            if (dlab) return regs_.dll;
            // Without a FIFO the byte stays in RBR: a second read returns it again.
            regs_.lsr &= static_cast<std::uint8_t>(~lsr_data_ready);
            return regs_.rbr;
        case 1:
            return dlab ? regs_.dlm : regs_.ier;
        case 2:
            return interrupt_identification();
        case 3:
            return regs_.lcr;
        case 4:
            return regs_.mcr;
        case 5: {
            std::uint8_t v = regs_.lsr;
            regs_.lsr &= 0xE1;  // bits 1-4 clear on read
            return v;
        }
        case 6:
            return regs_.msr;
        case 7:
            return regs_.scratch;
        default:
            fault("uart", "read of an unmodelled register", offset);
    }
}

void Uart::write(std::uint16_t offset, std::uint8_t value) {
    bool dlab = regs_.lcr & lcr_dlab;
    switch (offset) {
        case 0:
            if (dlab) {
                regs_.dll = value;
            } else if (host_) {
                // THR is empty again as soon as the host has taken the byte.
                host_->serial_write(com_, value);
                record_sent(com_, value);
            }
            return;
        case 1:
            if (dlab) {
                regs_.dlm = value;
                return;
            }
            if (value & ~0x01) fault("uart", "interrupt source not modelled (IER)", value);
            regs_.ier = value;
            return;
        case 2:
            fault("uart", "FIFO control not modelled", value);
        case 3: {
            bool closing = dlab && !(value & lcr_dlab);
            regs_.lcr = value;
            std::uint16_t divisor = static_cast<std::uint16_t>(regs_.dll | (regs_.dlm << 8));
            // The host line is set when the divisor latch closes with a real divisor.
            if (closing && divisor != 0 && host_) {
                LineSettings s;
                s.baud = 115200u / divisor;
                s.data_bits = static_cast<std::uint8_t>(5 + (value & 0x03));
                s.stop_bits = (value & 0x04) ? 2 : 1;
                s.parity = value & 0x08;
                s.even_parity = value & 0x10;
                s.stick_parity = value & 0x20;
                if (value & 0x40) fault("uart", "break not modelled", value);
                host_->serial_configure(com_, s);
                ++configurations_;
            }
            return;
        }
        case 4: {
            if (value & mcr_loopback) fault("uart", "loopback not modelled", value);
            std::uint8_t old = regs_.mcr;
            regs_.mcr = value;
            bool lines_changed = ((old ^ value) & (mcr_dtr | mcr_rts)) != 0;
            if (host_ && (lines_changed || !modem_reported_)) {
                host_->serial_modem_lines(com_, value & mcr_dtr, value & mcr_rts);
                modem_reported_ = true;
            }
            return;
        }
        case 7:
            regs_.scratch = value;
            return;
        default:
            fault("uart", "write of a read-only or unmodelled register", offset);
    }
}

}  // namespace r47::platform
