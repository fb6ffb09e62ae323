#include "link/power_on.h"

#include "link/receiver.h"
#include "link/serial.h"
#include "link/soft_keys.h"
#include "link/state_image.h"

namespace r47::link {

void power_on() {
    state_image_power_on();
    serial_power_on();
    receiver_power_on();
    soft_keys_power_on();
}

}  // namespace r47::link
