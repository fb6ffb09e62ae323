#include "platform/fault.h"

#include <cstdio>
#include <cstdlib>

namespace r47::platform {

void fault(const char* device, const char* what, unsigned value) {
    std::fprintf(stderr, "platform fault: %s: %s (0x%X)\n", device, what, value);
    std::abort();
}

}  // namespace r47::platform
