// F5: the display window and its black frame as a 16-colour BMP named after the screen.
#pragma once

namespace r47::gfx {

void save_screenshot();

}  // namespace r47::gfx
