// Keys, mouse and fingers as the scan codes a PC keyboard would send.
#include "host/linux/input_translator.h"

#include <SDL_keyboard.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <cctype>
#include <iomanip>
#include <string>
#include <vector>

#include "host/linux/keymap.h"

namespace r47::test {

using host::InputTranslator;
using Codes = std::vector<std::uint8_t>;

namespace {
Codes codes(const InputTranslator::Events& events) {
    Codes c;
    for (const auto& e : events) {
        EXPECT_EQ(e.kind, platform::HostEvent::Kind::scan_code);
        c.push_back(e.value);
    }
    return c;
}
}  // namespace

struct KeyCase {
    int sdl;
    Codes make_then_break;
};

// SDL's own name of the key ("Keypad Enter") as a test name ("Keypad_Enter"): a digit key by
// the word "digit", a key whose name is all punctuation ("/") by its number.
static std::string key_name(int sdl) {
    std::string name = SDL_GetScancodeName(static_cast<SDL_Scancode>(sdl));
    bool letters = false;
    for (char& c : name) {
        if (std::isalpha(static_cast<unsigned char>(c)))
            letters = true;
        else if (!std::isdigit(static_cast<unsigned char>(c)))
            c = '_';
    }
    if (!letters && name.size() == 1 && std::isdigit(static_cast<unsigned char>(name[0])))
        return "digit_" + name;
    return letters ? name : "scancode_" + std::to_string(sdl);
}

void PrintTo(const KeyCase& k, std::ostream* os) {
    *os << SDL_GetScancodeName(static_cast<SDL_Scancode>(k.sdl)) << ":" << std::hex
        << std::uppercase << std::setfill('0');
    for (auto c : k.make_then_break) *os << " " << std::setw(2) << int{c};
}

class KeymapCase : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeymapCase, PressAndReleaseGiveMakeAndBreak) {
    InputTranslator in;
    InputTranslator::Events out;
    host::Set1Key k = host::set1_key(GetParam().sdl);
    ASSERT_NE(k.code, 0);
    in.key_down(k.code, k.grey, false, out);
    in.key_up(k.code, k.grey, false, out);
    EXPECT_EQ(codes(out), GetParam().make_then_break);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeymapCase,
                         ::testing::Values(KeyCase{SDL_SCANCODE_F1, {0x3B, 0xBB}},
                                           KeyCase{SDL_SCANCODE_F4, {0x3E, 0xBE}},
                                           KeyCase{SDL_SCANCODE_F5, {0x3F, 0xBF}},
                                           KeyCase{SDL_SCANCODE_ESCAPE, {0x01, 0x81}},
                                           KeyCase{SDL_SCANCODE_LEFT, {0xE0, 0x4B, 0xE0, 0xCB}},
                                           KeyCase{SDL_SCANCODE_RIGHT, {0xE0, 0x4D, 0xE0, 0xCD}},
                                           KeyCase{SDL_SCANCODE_KP_4, {0x4B, 0xCB}},
                                           KeyCase{SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C, 0xE0, 0x9C}},
                                           KeyCase{SDL_SCANCODE_RCTRL, {0xE0, 0x1D, 0xE0, 0x9D}},
                                           KeyCase{SDL_SCANCODE_LSHIFT, {0x2A, 0xAA}},
                                           KeyCase{SDL_SCANCODE_M, {0x32, 0xB2}},
                                           KeyCase{SDL_SCANCODE_K, {0x25, 0xA5}},
                                           KeyCase{SDL_SCANCODE_Q, {0x10, 0x90}},
                                           KeyCase{SDL_SCANCODE_1, {0x02, 0x82}},
                                           KeyCase{SDL_SCANCODE_0, {0x0B, 0x8B}},
                                           KeyCase{SDL_SCANCODE_SLASH, {0x35, 0xB5}}),
                         [](const auto& info) { return key_name(info.param.sdl); });

TEST(InputTranslator, KeyboardIsALevelNotAnEvent) {
    struct Step {
        const char* what;
        void (*act)(InputTranslator&, InputTranslator::Events&);
        Codes expect;
    };
    const Step steps[] = {
        {"F3 down", [](auto& in, auto& o) { in.key_down(0x3D, false, false, o); }, {0x3D}},
        {"typematic repeat sends the make again",
         [](auto& in, auto& o) { in.key_down(0x3D, false, true, o); },
         {0x3D}},
        {"a second press without release is not a second key",
         [](auto& in, auto& o) { in.key_down(0x3D, false, false, o); },
         {}},
        {"spurious release while still down",
         [](auto& in, auto& o) { in.key_up(0x3D, false, true, o); },
         {}},
        {"F4 down too", [](auto& in, auto& o) { in.key_down(0x3E, false, false, o); }, {0x3E}},
        {"grey left down",
         [](auto& in, auto& o) { in.key_down(0x4B, true, false, o); },
         {0xE0, 0x4B}},
        {"focus lost: every held key breaks at once",
         [](auto& in, auto& o) { in.release_all(o); },
         {0xBD, 0xBE, 0xE0, 0xCB}},
        {"the late releases go nowhere",
         [](auto& in, auto& o) {
             in.key_up(0x3D, false, false, o);
             in.key_up(0x4B, true, false, o);
         },
         {}},
        {"a repeat of a key never seen down counts as its press",
         [](auto& in, auto& o) { in.key_down(0x3C, false, true, o); },
         {0x3C}},
    };
    InputTranslator in;
    for (const Step& s : steps) {
        InputTranslator::Events out;
        s.act(in, out);
        EXPECT_EQ(codes(out), s.expect) << s.what;
    }
}

TEST(InputTranslator, ButtonPicturesAndDialAtTheirEdges) {
    struct Hit {
        int x, y, button;
    };
    const Hit hits[] = {{368, 126, 0},  {415, 174, 0},  {367, 150, -1}, {416, 150, -1},
                        {390, 175, -1}, {390, 185, -1}, {390, 186, 1},  {390, 234, 1},
                        {390, 246, 2},  {390, 294, 2},  {390, 306, 3},  {390, 354, 3},
                        {390, 355, -1}, {390, 125, -1}};
    for (const Hit& h : hits)
        EXPECT_EQ(InputTranslator::button_at(h.x, h.y), h.button) << h.x << "," << h.y;

    struct Tap {
        int x, y;
        Codes expect;
    };
    const Tap taps[] = {{448, 181, {0xE0, 0x4B, 0xE0, 0xCB}},
                        {527, 250, {0xE0, 0x4B, 0xE0, 0xCB}},
                        {528, 250, {}},
                        {529, 250, {0xE0, 0x4D, 0xE0, 0xCD}},
                        {607, 316, {0xE0, 0x4D, 0xE0, 0xCD}},
                        {608, 250, {}},
                        {500, 317, {}},
                        {300, 250, {}}};
    for (const Tap& t : taps) {
        InputTranslator in;
        InputTranslator::Events out;
        in.pointer_down(InputTranslator::mouse, t.x, t.y, out);
        in.pointer_up(InputTranslator::mouse, out);
        EXPECT_EQ(codes(out), t.expect) << t.x << "," << t.y;
    }
}

TEST(InputTranslator, PointersHoldSoftKeysEachOnItsOwn) {
    InputTranslator in;
    InputTranslator::Events out;
    in.pointer_down(7, 390, 260, out);  // finger 7 on F3
    in.pointer_down(9, 390, 320, out);  // finger 9 on F4: both held together
    EXPECT_EQ(codes(out), (Codes{0x3D, 0x3E}));
    out.clear();
    in.pointer_move(7, 400, 290, out);  // still on F3
    in.pointer_up(9, out);              // F4 released, F3 still held
    EXPECT_EQ(codes(out), (Codes{0xBE}));
    out.clear();
    in.pointer_move(7, 400, 300, out);  // slid off F3 into the gap: released
    in.pointer_move(7, 400, 320, out);  // onto F4: sliding on presses nothing
    in.pointer_up(7, out);
    EXPECT_EQ(codes(out), (Codes{0xBD}));
    out.clear();

    // The keyboard and a pointer on the same key: one make, and the break when both let go.
    in.key_down(0x3C, false, false, out);
    in.pointer_down(InputTranslator::mouse, 390, 200, out);
    in.key_up(0x3C, false, false, out);
    EXPECT_EQ(codes(out), (Codes{0x3C}));
    in.pointer_up(InputTranslator::mouse, out);
    EXPECT_EQ(codes(out), (Codes{0x3C, 0xBC}));
    out.clear();

    // Focus lost with a finger down: released at once, and its later lift is nothing.
    in.pointer_down(3, 390, 130, out);
    in.release_all(out);
    in.pointer_up(3, out);
    EXPECT_EQ(codes(out), (Codes{0x3B, 0xBB}));
}

}  // namespace r47::test
