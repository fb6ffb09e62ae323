// The frame receiver's hand-over to the main loop and the link-loss flag.
#pragma once

#include <cstdint>

namespace r47::link {

// 1 while the link counts as lost.
extern std::uint8_t comm_lost;

}  // namespace r47::link
