#include "gfx/screenshot.h"

namespace r47::gfx {

void save_screenshot() {}

}  // namespace r47::gfx
