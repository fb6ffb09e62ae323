// The keyboard port and the BIOS keyboard model as the main loop's getch/kbhit see them.
#include <gtest/gtest.h>

#include <vector>

#include "fixture.h"
#include "platform/bios.h"
#include "platform/machine.h"

namespace r47::test {

namespace {

class BiosKeyboard : public Powered {
  protected:
    // Delivers scan codes through the machine (IRQ 1, vector 9) and reads back what getch gives.
    std::vector<int> type(std::initializer_list<std::uint8_t> codes) {
        h().scan_codes(codes);
        platform::interrupt_window();
        std::vector<int> got;
        while (platform::key_waiting()) got.push_back(platform::read_key());
        return got;
    }
};

std::uint8_t seen_by_hook[2];
platform::Handler bios_handler;
void reading_hook() {
    seen_by_hook[0] = platform::in(0x60);
    seen_by_hook[1] = platform::in(0x60);
    platform::chain(bios_handler);
}

}  // namespace

TEST_F(BiosKeyboard, TranslatesScanCodesAsGetchReturnsThem) {
    struct Case {
        const char* name;
        std::initializer_list<std::uint8_t> codes;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"a", {0x1E, 0x9E}, {'a'}},
        {"Shift+M", {0x2A, 0x32, 0xB2, 0xAA}, {'M'}},
        {"Shift+/ is ?", {0x36, 0x35, 0xB5, 0xB6}, {'?'}},
        {"Ctrl+A", {0x1D, 0x1E, 0x9E, 0x9D}, {0x01}},
        {"Alt+A", {0x38, 0x1E, 0x9E, 0xB8}, {0, 0x1E}},
        {"Esc", {0x01, 0x81}, {27}},
        {"F1", {0x3B, 0xBB}, {0, 59}},
        {"F5", {0x3F, 0xBF}, {0, 63}},
        {"Shift+F1", {0x2A, 0x3B, 0xBB, 0xAA}, {0, 0x54}},
        {"Ctrl+F4", {0x1D, 0x3E, 0xBE, 0x9D}, {0, 0x61}},
        {"Alt+F2", {0x38, 0x3C, 0xBC, 0xB8}, {0, 0x69}},
        {"keypad right", {0x4D, 0xCD}, {0, 77}},
        {"grey left, E0 filtered to 0", {0xE0, 0x4B, 0xE0, 0xCB}, {0, 75}},
        {"grey right with fake shifts", {0xE0, 0x2A, 0xE0, 0x4D, 0xE0, 0xCD, 0xE0, 0xAA}, {0, 77}},
        {"caps lock a", {0x3A, 0xBA, 0x1E, 0x9E, 0x3A, 0xBA}, {'A'}},
        {"F11 is a 101-key key: discarded", {0x57, 0xD7}, {}},
        {"breaks alone file nothing", {0x9E, 0xBB}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::machine_reset(h());
        EXPECT_EQ(type(c.codes), c.expected);
    }
}

TEST_F(BiosKeyboard, FakeShiftsAroundGreyKeysLeaveTheShiftStateAlone) {
    // Shift held, then a grey key wrapped in E0 AA / E0 2A: the shift stays held.
    EXPECT_EQ(type({0x2A, 0xE0, 0xAA, 0xE0, 0x4D, 0xE0, 0xCD, 0xE0, 0x2A, 0x1E, 0x9E}),
              (std::vector<int>{0, 77, 'A'}));
}

TEST_F(BiosKeyboard, Port60HoldsTheCodeForEveryReaderOfOneInterrupt) {
    bios_handler = platform::get_vector(platform::vector_keyboard);
    platform::set_vector(platform::vector_keyboard, reading_hook);
    EXPECT_EQ(type({0x1F, 0x9F}), (std::vector<int>{'s'}));  // the BIOS read it too
    EXPECT_EQ(seen_by_hook[0], 0x9F);
    EXPECT_EQ(seen_by_hook[1], 0x9F);
}

TEST_F(BiosKeyboard, TheRingHoldsFifteenKeysAndDropsTheRest) {
    for (int i = 0; i < 20; ++i) h().scan_codes({0x10, 0x90});  // q
    platform::interrupt_window();
    int count = 0;
    while (platform::key_waiting()) {
        EXPECT_EQ(platform::read_key(), 'q');
        ++count;
    }
    EXPECT_EQ(count, 15);
    EXPECT_EQ(platform::read_key(), -1);
}

TEST_F(BiosKeyboard, AnExtendedKeyStaysWaitingUntilItsSecondByteIsRead) {
    h().scan_codes({0x3F, 0xBF});
    platform::interrupt_window();
    ASSERT_TRUE(platform::key_waiting());
    EXPECT_EQ(platform::read_key(), 0);
    EXPECT_TRUE(platform::key_waiting());
    EXPECT_EQ(platform::read_key(), 63);
    EXPECT_FALSE(platform::key_waiting());
}

}  // namespace r47::test
