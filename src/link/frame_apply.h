// Once per pass: the last good frame into the state image, and a silent link into comm_lost.
#pragma once

#include <cstdint>

namespace r47::link {

void apply_frame(const std::uint8_t* lengths);

}  // namespace r47::link
