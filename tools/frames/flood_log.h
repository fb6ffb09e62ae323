// The simulator's flood log (r47sim flood --log): every frame as it was built, the bytes that were
// spoilt on the way and how many of its bytes went onto the line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace r47::frames {

struct SentFrame {
    std::uint64_t seq = 0;
    char type = 0;
    std::size_t written = 0;             // bytes that went onto the line, from the start
    std::vector<std::uint8_t> intended;  // start byte to checksum, as built
    std::vector<std::uint8_t> sent;      // the same with the spoilt bytes put in
    int damaged = 0;                     // how many bytes were spoilt

    bool whole() const { return written == intended.size(); }
    bool intact() const { return whole() && damaged == 0; }
};

// Reads a whole log. On a mistake returns false with error "line N: what is wrong".
bool read_flood_log(std::string_view text, std::vector<SentFrame>& frames, std::string& error);

}  // namespace r47::frames
