#include "link/power_on.h"

#include "link/receiver.h"
#include "link/soft_keys.h"
#include "link/state_image.h"

namespace r47::link {

void power_on() {
    state_image_power_on();
    comm_lost = 0;
    for (auto& k : soft_key_down) k = 0;
}

}  // namespace r47::link
