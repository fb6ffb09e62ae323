// Bytes as the capture and flood-log formats write them: " AA 55 ...".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace r47::test {

inline std::string hex_text(const std::vector<std::uint8_t>& bytes, std::size_t from,
                            std::size_t to) {
    std::string out;
    char buf[4];
    for (std::size_t i = from; i < to; ++i) {
        std::snprintf(buf, sizeof buf, " %02X", bytes[i]);
        out += buf;
    }
    return out;
}

}  // namespace r47::test
