// A model that is asked for something it does not implement fails loudly, so that a wrong value
// written by the program is caught instead of quietly emulated.
#pragma once

namespace r47::platform {

[[noreturn]] void fault(const char* device, const char* what, unsigned value);

}  // namespace r47::platform
