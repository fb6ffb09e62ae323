#include "ui/power_on.h"

namespace r47::ui {

void power_on() {}

}  // namespace r47::ui
