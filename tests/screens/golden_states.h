// The named screen states whose pictures are kept in tests/golden/.
#pragma once

#include <span>

#include "screens/golden_screen.h"

namespace r47::test {

std::span<const ScreenState> golden_states();

}  // namespace r47::test
