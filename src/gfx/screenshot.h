// F5: the display window and its black frame as a 16-colour BMP named after the screen.
#pragma once

#include <cstdint>

namespace r47::gfx {

// The fixed start of every screenshot file: file header and information header.
extern const std::uint8_t screenshot_header[54];
inline constexpr long screenshot_file_bytes = 40790;

// Writes SCR_xx.BMP (xx: screen, the number of the screen shown, in upper-case hex) in the
// current directory. The file is written beside the old one and put in its place only when
// complete; a link of that name is replaced, never followed; nothing is shown when it cannot be
// written.
void save_screenshot(std::uint8_t screen);

}  // namespace r47::gfx
