// What the host has collected and not yet handed to the machine: bytes, keys, quits and ticks,
// in the order they came.
//
// A tick is a look of its own. The host sleeps through the ticks nothing acts on and owes them
// when it wakes; handed over one per look, each reaches the program as it would have on time:
// a tick that wakes the main loop gets its pass before the next tick, so a countdown reloaded
// by that pass counts from the same tick as it would have.
//
// A key is a level, and the program looks at levels once per pass. A make and the break of the
// same key handed over in one look (a mouse click on a button picture, a synthetic tap) would
// both run through the keyboard interrupt before any pass saw the key down, so the press would
// be lost. Such a break therefore ends the look: it and everything behind it wait for the next
// wait, and so for the next pass.
#pragma once

#include <bitset>
#include <cstdint>
#include <deque>

#include "platform/host.h"

namespace r47::host {

class EventQueue {
  public:
    using Events = std::deque<platform::HostEvent>;

    Events& incoming() { return events_; }
    // n ticks behind what is queued.
    void add_ticks(std::uint64_t n) {
        for (; n > 0; --n) events_.push_back({platform::HostEvent::Kind::tick, 0, 0});
    }

    bool empty() const { return events_.empty(); }
    // The next event of this look, or none when the queue is empty or the look has ended.
    platform::HostEvent next();
    // The machine waits: a new look begins.
    void new_look();

  private:
    static std::size_t key_slot(bool grey, std::uint8_t code) {
        return (grey ? 128u : 0u) + (code & 0x7Fu);
    }

    Events events_;
    std::bitset<256> made_;   // keys whose make went out in this look
    bool grey_next_ = false;  // the last scan code handed over was 0xE0
    bool look_ended_ = false;
    bool handed_ = false;  // something went out in this look
};

}  // namespace r47::host
