#include "link/state_image.h"

#include <cstring>

namespace r47::link {

StateImage state;

void state_image_power_on() {
    std::memset(state.bytes, 0, sizeof state.bytes);
}

}  // namespace r47::link
