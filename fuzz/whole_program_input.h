// How a fuzz input (and a seed built from a screen state) drives the program: a string of
// commands, each one opcode byte and what it names.
//
//   0x00-0x7F  n + 1 bytes follow that arrive on COM1 (cut short by the end of the input)
//   0x80-0x9F  n - 0x7F timer ticks
//   0xA0-0xBF  one scan code follows (keys F1-F4, arrows, F5, Esc, or anything else)
//   0xC0-0xFF  (n & 7) + 1 passes of the main loop (the upper bits are free for the mutator)
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace r47::fuzz_input {

inline constexpr std::uint8_t serial_last = 0x7F;
inline constexpr std::uint8_t ticks_first = 0x80;
inline constexpr std::uint8_t ticks_last = 0x9F;
inline constexpr std::uint8_t scan_code_first = 0xA0;
inline constexpr std::uint8_t scan_code_last = 0xBF;
inline constexpr std::uint8_t passes_first = 0xC0;

inline void add_serial(std::vector<std::uint8_t>& out, const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
        std::size_t chunk = n < 128 ? n : 128;
        out.push_back(static_cast<std::uint8_t>(chunk - 1));
        out.insert(out.end(), bytes, bytes + chunk);
        bytes += chunk;
        n -= chunk;
    }
}

inline void add_ticks(std::vector<std::uint8_t>& out, int n) {
    for (; n > 0; n -= 32)
        out.push_back(static_cast<std::uint8_t>(ticks_first + (n < 32 ? n : 32) - 1));
}

inline void add_scan_code(std::vector<std::uint8_t>& out, std::uint8_t code) {
    out.push_back(scan_code_first);
    out.push_back(code);
}

inline constexpr int passes_per_op = 8;
inline int passes_of(std::uint8_t op) {
    return (op & (passes_per_op - 1)) + 1;
}

inline void add_passes(std::vector<std::uint8_t>& out, int n) {
    for (; n > 0; n -= passes_per_op)
        out.push_back(
            static_cast<std::uint8_t>(passes_first + (n < passes_per_op ? n : passes_per_op) - 1));
}

}  // namespace r47::fuzz_input
