#include "link/soft_keys.h"

#include <vector>

#include "link/serial.h"
#include "link/state_image.h"
#include "link_support.h"
#include "platform/bios.h"
#include "protocol/protocol.h"

namespace r47::test {
namespace {

using link::soft_key_down;

class Keys : public Running {
  protected:
    // Scan codes from the keyboard, then one pass; what that pass sent.
    Bytes keys_then_pass(std::initializer_list<std::uint8_t> codes) {
        h().scan_codes(codes);
        return pass();
    }
    std::uint8_t overlay() const { return link::state[protocol::diag_overlay]; }
};

TEST_F(Keys, StartsWithAStatusPairThenReleasesOfAllFourKeys) {
    const Bytes expected[] = {
        {0x0F, 0x01}, {0x4C, 0x00}, {0x4C, 0x03}, {0x4C, 0x02}, {0x4C, 0x01}, {},
    };
    for (const auto& e : expected) EXPECT_EQ(pass(), e);
}

TEST_F(Keys, StatusByteCarriesSelectorAndKeys) {
    struct Case {
        std::uint8_t selector;
        std::uint16_t f1, f2, f3, f4;
        std::uint8_t status;
    };
    const Case cases[] = {
        {2, 0, 0, 0, 0, 0x03}, {4, 1, 0, 1, 0, 0x95}, {0, 1, 1, 1, 1, 0xF1},
        {1, 0, 0, 0, 1, 0x42}, {3, 0, 1, 0, 0, 0x24},
    };
    quiet();
    for (const auto& c : cases) {
        app::selector_position = c.selector;
        soft_key_down[0] = c.f1;
        soft_key_down[1] = c.f2;
        soft_key_down[2] = c.f3;
        soft_key_down[3] = c.f4;
        link::status_resend_ticks = 0;
        EXPECT_EQ(pass(), (Bytes{0x0F, c.status})) << "selector " << int(c.selector);
        EXPECT_EQ(link::status_resend_ticks, 55);
        quiet();
    }
}

TEST_F(Keys, EachKeyIsReportedWithItsCode) {
    struct Case {
        std::uint8_t scan;
        Bytes sent;
    };
    const Case cases[] = {
        {0x3C, {0x6C, 0x03}}, {0xBC, {0x4C, 0x03}}, {0x3E, {0x6C, 0x01}},
        {0xBE, {0x4C, 0x01}}, {0x3B, {0x6C, 0x00}}, {0x3B, {}},  // auto-repeat changes nothing
        {0xBB, {0x4C, 0x00}}, {0x3D, {0x6C, 0x02}}, {0xBD, {0x4C, 0x02}},
    };
    quiet();
    for (const auto& c : cases) EXPECT_EQ(keys_then_pass({c.scan}), c.sent) << int(c.scan);
    // Pressed and released between two passes: no event at all.
    EXPECT_EQ(keys_then_pass({0x3C, 0xBC}), Bytes{});
}

TEST_F(Keys, StatusPairGoesBeforeTheEventOfTheSameMoment) {
    quiet();
    // The selector moves at the end of this pass, after its transmitter step.
    EXPECT_EQ(keys_then_pass({0xE0, 0x4D, 0xE0, 0xCD}), Bytes{});
    EXPECT_EQ(app::selector_position, 1);
    // F1 goes down before the next transmitter step: the status pair already shows it.
    EXPECT_EQ(keys_then_pass({0x3B}), (Bytes{0x0F, 0x82}));
    EXPECT_EQ(pass(), (Bytes{0x6C, 0x00}));
    EXPECT_EQ(pass(), Bytes{});
}

TEST_F(Keys, F3HeldAndF4ToggleTheOverlayUnheard) {
    quiet();
    EXPECT_EQ(keys_then_pass({0x3D}), (Bytes{0x6C, 0x02}));
    EXPECT_EQ(keys_then_pass({0x3E}), Bytes{});
    EXPECT_EQ(overlay(), 1);
    // The status byte still shows F4 held.
    link::status_resend_ticks = 0;
    EXPECT_EQ(pass(), (Bytes{0x0F, 0x51}));
    EXPECT_EQ(keys_then_pass({0xBE}), Bytes{});
    EXPECT_EQ(overlay(), 1);
    EXPECT_EQ(keys_then_pass({0x3E}), Bytes{});
    EXPECT_EQ(overlay(), 0);
    EXPECT_EQ(keys_then_pass({0xBE}), Bytes{});
    EXPECT_EQ(keys_then_pass({0xBD}), (Bytes{0x4C, 0x02}));
    EXPECT_EQ(overlay(), 0);
}

TEST_F(Keys, F4BeforeF3IsReportedAndTogglesNothing) {
    quiet();
    EXPECT_EQ(keys_then_pass({0x3E}), (Bytes{0x6C, 0x01}));
    EXPECT_EQ(keys_then_pass({0x3D}), (Bytes{0x6C, 0x02}));
    EXPECT_EQ(overlay(), 0);
}

TEST_F(Keys, StatusPairIsResentAfter55QuietTicks) {
    quiet();
    h().ticks(54);
    EXPECT_EQ(pass(), Bytes{});
    h().ticks(1);
    EXPECT_EQ(pass(), (Bytes{0x0F, 0x01}));
    h().ticks(54);
    EXPECT_EQ(pass(), Bytes{});
}

TEST_F(Keys, SoftKeysNeverReachTheKeyBuffer) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> codes;
        std::vector<int> read;              // what the main loop's key reading gets
        std::array<std::uint16_t, 4> down;  // F1-F4 afterwards
    };
    const Case cases[] = {
        {"F1", {0x3B, 0xBB}, {}, {0, 0, 0, 0}},
        {"F1 held", {0x3B, 0x3B, 0x3B}, {}, {1, 0, 0, 0}},
        {"Shift+F2", {0x2A, 0x3C, 0xBC, 0xAA}, {}, {0, 0, 0, 0}},
        {"Shift+F2 held", {0x2A, 0x3C, 0xAA}, {}, {0, 1, 0, 0}},
        {"Ctrl+F3", {0x1D, 0x3D, 0xBD, 0x9D}, {}, {0, 0, 0, 0}},
        {"Alt+F4 held", {0x38, 0x3E, 0xB8}, {}, {0, 0, 0, 1}},
        {"F1 around a letter", {0x3B, 0x1E, 0xBB, 0x9E}, {'a'}, {0, 0, 0, 0}},
        {"letter", {0x1E, 0x9E}, {'a'}, {0, 0, 0, 0}},
        {"Shift+letter", {0x2A, 0x1E, 0x9E, 0xAA}, {'A'}, {0, 0, 0, 0}},
        {"grey right arrow", {0xE0, 0x4D, 0xE0, 0xCD}, {0, 77}, {0, 0, 0, 0}},
        {"F5", {0x3F, 0xBF}, {0, 63}, {0, 0, 0, 0}},
        {"Shift+F5", {0x2A, 0x3F, 0xBF, 0xAA}, {0, 88}, {0, 0, 0, 0}},
        {"Esc", {0x01, 0x81}, {27}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint64_t wakeups = platform::machine().wakeups;
        for (auto code : c.codes) h().scan_code(code);
        platform::interrupt_window();
        // Every scan code wakes the loop.
        EXPECT_EQ(platform::machine().wakeups - wakeups, c.codes.size());
        std::vector<int> read;
        while (platform::key_waiting()) read.push_back(platform::read_key());
        EXPECT_EQ(read, c.read);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(soft_key_down[k], c.down[k]) << "F" << k + 1;
        for (auto& k : soft_key_down) k = 0;
    }
}

TEST_F(Keys, HookComesOffAtShutdown) {
    EXPECT_EQ(platform::get_vector(platform::vector_keyboard), &link::keyboard_interrupt);
    link::keyboard_hook_remove();
    h().scan_codes({0x3B});
    platform::interrupt_window();
    EXPECT_EQ(soft_key_down[0], 0);
    ASSERT_TRUE(platform::key_waiting());
    EXPECT_EQ(platform::read_key(), 0);
    EXPECT_EQ(platform::read_key(), 0x3B);
}

}  // namespace
}  // namespace r47::test
