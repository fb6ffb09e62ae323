// Puts every global of this room back to its start value.
#pragma once

namespace r47::screens {

void power_on();

}  // namespace r47::screens
