// SDL's physical key positions as scan code set 1 make codes of a US PC keyboard.
#pragma once

#include <cstdint>

namespace r47::host {

struct Set1Key {
    std::uint8_t code = 0;  // 0: the key has no PC scan code here
    bool grey = false;      // sent behind 0xE0
};

// sdl_scancode is an SDL_Scancode value.
Set1Key set1_key(int sdl_scancode);

}  // namespace r47::host
