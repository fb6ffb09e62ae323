#include "link/frame_apply.h"

namespace r47::link {

void apply_frame(const std::uint8_t*) {}

}  // namespace r47::link
