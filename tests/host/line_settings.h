// The line as the terminal programs it, for tests that drive the Linux host directly.
#pragma once

#include "platform/host.h"

namespace r47::test {

inline platform::LineSettings link_settings() {
    platform::LineSettings s;  // 8 data bits and 1 stop bit by default
    s.baud = 115200;
    s.parity = true;
    s.even_parity = true;
    return s;
}

}  // namespace r47::test
