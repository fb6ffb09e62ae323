#include "gfx/panel.h"

namespace r47::gfx {

int panel_start() { return 0; }
void panel_stop() {}
void update_panel_indicators(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                             std::uint16_t) {}
void copy_canvas_to_screen() {}

}  // namespace r47::gfx
