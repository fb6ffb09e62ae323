#include "screens/power_on.h"

#include "screens/descriptors.h"
#include "screens/dispatcher.h"

namespace r47::screens {

void power_on() {
    descriptors_power_on();
    dispatcher_power_on();
}

}  // namespace r47::screens
