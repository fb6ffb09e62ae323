#include "gfx/power_on.h"

#include "gfx/cells.h"
#include "gfx/display_mode.h"
#include "gfx/panel.h"
#include "gfx/primitives.h"

namespace r47::gfx {

void power_on() {
    display_mode_power_on();
    cells_power_on();
    panel_power_on();
    pixels_held = false;
}

}  // namespace r47::gfx
