#include "link/receiver.h"

namespace r47::link {

std::uint8_t comm_lost = 0;

}  // namespace r47::link
