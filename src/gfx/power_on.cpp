#include "gfx/power_on.h"

namespace r47::gfx {

void power_on() {}

}  // namespace r47::gfx
