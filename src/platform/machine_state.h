// The machine's own state, shared by the platform's units (and read by its tests). The program
// never includes this: it sees the machine through machine.h, bios.h and dos.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/pic.h"
#include "platform/recorder.h"
#include "platform/uart.h"
#include "platform/vga.h"

namespace r47::platform {

// One OUT as the program made it.
struct PortWrite {
    std::uint16_t port;
    std::uint8_t value;
    bool operator==(const PortWrite&) const = default;
};

struct Machine {
    explicit Machine(Host& h) : Machine(h, std::make_unique<Vga>()) {}
    // With a card as it is at power-on, whose memory may have been another machine's.
    Machine(Host& h, std::unique_ptr<Vga> card)
        : host(&h), vga(std::move(card)), uarts{Uart(&h, 1), Uart(&h, 2)} {}
    // Like a DOS process ending: whatever the program did not free goes back to the system.
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Host* host;
    std::unique_ptr<Vga> vga;
    Uart uarts[2];
    bool uart_line[2] = {false, false};
    Pic pic;
    Keyboard keyboard;
    std::array<Handler, 256> vectors{};
    std::array<std::uint8_t, 256> bda{};  // segment 0040h

    bool interrupt_flag = true;
    bool in_handler = false;
    int current_irq = -1;

    bool wake = false;
    bool quit = false;
    bool receive_hold = false;
    bool hold_section_seen = false;
    std::deque<HostEvent> events;
    // Of those, the ticks and keys: while a frame waits to be applied they go on past the
    // bytes, and the bytes of a burst need not be searched for none.
    std::size_t events_not_bytes = 0;

    // getch's second byte of an extended key, or -1.
    int pending_scan = -1;

    std::size_t heap_budget = 600 * 1024;
    std::size_t heap_in_use = 0;
    std::vector<void*> heap_blocks;  // live blocks, as handed out

    // Bytes and keys handed to their devices, and what the last halt that waited saw: whether
    // a blink step alone changed the page (until a byte, a key or a change of the page says
    // otherwise, a blink step changes nothing and no host needs to wake for one).
    std::uint64_t inputs_fed = 0;
    struct BlinkSeen {
        std::uint8_t phase = 0;
        std::uint64_t changes = 0;
        std::uint64_t inputs = 0;
        bool changes_nothing = false;
    } blink;

    // The program's hint on its tick handler's counters, and the handler it describes.
    Handler hinted_tick_handler = nullptr;
    TickHint tick_hint = nullptr;

    Recorder* recorder = nullptr;
    std::uint64_t windows = 0;

    // For tests and measurements.
    std::uint64_t wakeups = 0;
    std::uint64_t halts_waited = 0;
    // When set, every OUT is appended here, for tests of register sequences.
    std::vector<PortWrite>* port_writes = nullptr;
};

Machine& machine();

}  // namespace r47::platform
