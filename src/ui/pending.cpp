#include "ui/pending.h"

#include "gfx/primitives.h"

// Stand-ins that give way to the real definitions as soon as those are linked in.
namespace r47::gfx {
__attribute__((weak)) void clear_canvas(std::uint8_t colour) { fill_box(0, 0, 319, 239, colour); }
}  // namespace r47::gfx

namespace r47::link {
__attribute__((weak)) std::uint8_t blink_phase = 0;
}
