// The small PC's window on the world. Device models talk outward only through this interface;
// the Linux host binds it to a tty, a window and a timer, the scripted host to tests and tools.
#pragma once

#include <cstdint>

namespace r47::platform {

class Vga;

// Line settings as the program wrote them into a UART (decoded from the divisor latch and LCR).
struct LineSettings {
    std::uint32_t baud = 0;      // 115200 / divisor
    std::uint8_t data_bits = 8;  // 5..8
    std::uint8_t stop_bits = 1;  // 1 or 2 (1.5 is reported as 2)
    bool parity = false;
    bool even_parity = false;
    bool stick_parity = false;
};

// One thing that happened in the world since the machine last looked.
struct HostEvent {
    enum class Kind : std::uint8_t {
        none,
        serial_byte,  // com (1 or 2), value
        scan_code,    // value: one scan code set 1 byte as port 0x60 would hold it
        tick,         // one PIT channel 0 tick (18.2065 per second)
        quit,         // a signal, or the window was closed
    };
    Kind kind = Kind::none;
    std::uint8_t com = 0;
    std::uint8_t value = 0;
};

class Host {
  public:
    virtual ~Host() = default;

    // Serial line behind COM1/COM2. A dead line accepts and drops bytes: sending never blocks.
    virtual void serial_configure(int com, const LineSettings& settings) = 0;
    virtual void serial_modem_lines(int com, bool dtr, bool rts) = 0;
    virtual void serial_write(int com, std::uint8_t byte) = 0;

    // Next event in arrival order, or Kind::none when nothing is waiting. Never blocks.
    virtual HostEvent next_event() = 0;

    // Blocks until an event may be waiting. Returns false when waiting can never produce one
    // (a scripted host with an empty script), so that a halt cannot hang a test.
    virtual bool wait() = 0;

    // Events are queued for the next look, so a wait now would return at once (ticks the host
    // owes after a sleep are handed over one look at a time). false: a wait now sleeps until
    // something happens.
    virtual bool events_queued() const { return false; }

    // A blocking delay in milliseconds (the 400 ms dark waits). Virtual time in the scripted host.
    virtual void delay_ms(unsigned ms) = 0;

    // The BIOS switched the video mode. Returns false when the mode cannot be shown (no display
    // for mode 0x12): the adapter then keeps the mode it had.
    virtual bool display_mode(std::uint8_t mode) = 0;

    // The machine is about to wait or delay: show the visible page if it changed since the last
    // time (Vga::change_count says whether it did).
    virtual void display_refresh(const Vga& vga) = 0;

    // An interrupt window opened (numbered from 1). A replaying host releases the events that
    // were recorded for this window.
    virtual void window_opened(std::uint64_t /*number*/) {}

    // A line written to standard output by the program (DOS console), without its line break.
    virtual void console_line(const char* text) = 0;
};

}  // namespace r47::platform
