#include "link/soft_keys.h"

namespace r47::link {

volatile std::uint16_t soft_key_down[4] = {0, 0, 0, 0};

void keyboard_hook_install() {}
void keyboard_hook_remove() {}
bool transmit_key_state() { return false; }

}  // namespace r47::link
