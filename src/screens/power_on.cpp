#include "screens/power_on.h"

namespace r47::screens {

void power_on() {}

}  // namespace r47::screens
