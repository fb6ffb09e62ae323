// The terminal's whole picture of the machine: one flat record into which the received blocks
// are copied and from which every screen reads, by the offsets of protocol/protocol.h.
// Multi-byte values are big-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/protocol.h"

namespace r47::link {

struct StateImage {
    static constexpr std::size_t size = protocol::state_image_size;
    std::uint8_t bytes[size];

    std::uint8_t& operator[](std::size_t offset) { return bytes[offset]; }
    std::uint8_t operator[](std::size_t offset) const { return bytes[offset]; }
    std::uint8_t* at(std::size_t offset) { return bytes + offset; }
    const std::uint8_t* at(std::size_t offset) const { return bytes + offset; }
};

// The one instance.
extern StateImage state;

// Every byte 0, as at program start.
void state_image_power_on();

}  // namespace r47::link
