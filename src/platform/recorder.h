// A recorder sees what the machine does with the world, in the order it does it: every interrupt
// window, every event handed to a device (received bytes, scan codes, ticks) and every byte sent.
// A capture written from this replays pass for pass, because the program is deterministic given
// which events reached it at which window.
#pragma once

#include <cstdint>

#include "platform/host.h"

namespace r47::platform {

class Recorder {
  public:
    virtual ~Recorder() = default;
    // Interrupt windows are numbered from 1 in the order they open.
    virtual void window(std::uint64_t number) = 0;
    virtual void event(const HostEvent& e) = 0;
    virtual void sent(int com, std::uint8_t byte) = 0;
};

// nullptr stops recording. The recorder must outlive the machine's use of it.
void set_recorder(Recorder* recorder);
// The number of the window open now (0 before the first).
std::uint64_t current_window();
// The UART reports each byte it hands to the host.
void record_sent(int com, std::uint8_t byte);

}  // namespace r47::platform
