#include "fixture.h"
#include "platform/vga.h"

namespace r47::test {

using MachineSmoke = Powered;

TEST_F(MachineSmoke, StartsInTextMode) { EXPECT_EQ(platform::vga().mode(), 0x03); }

}  // namespace r47::test
