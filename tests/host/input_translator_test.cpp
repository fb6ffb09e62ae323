// Keys, mouse and fingers as the scan codes a PC keyboard would send.
#include "host/window/input_translator.h"

#include <SDL_keyboard.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iomanip>
#include <string>
#include <vector>

#include "gfx/panel.h"
#include "gfx/primitives.h"
#include "host/panel_page.h"
#include "host/window/keymap.h"
#include "platform/vga.h"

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

namespace {

// A rectangle of page pixels, both ends inside.
struct Extent {
    int x0, y0, x1, y1;
    bool holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// The page the program paints, colour numbers 640 x 480: as the start leaves it (bezel and
// dial face), and with the page first painted over in colour 3 (which no panel picture uses)
// and then the key and knob pictures drawn by the program's own indicator update.
struct PaintedPanel {
    std::vector<std::uint8_t> start;
    std::vector<std::uint8_t> pictures;
};

std::vector<std::uint8_t> page_colours() {
    std::vector<std::uint8_t> c(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            c[static_cast<std::size_t>(y) * 640 + x] = platform::vga().colour_at(x, y);
    return c;
}

PaintedPanel paint_panel() {
    PaintedPanel p;
    with_started_program([&] {
        p.start = page_colours();
        for (std::uint16_t a = 0; a < platform::Vga::visible_bytes; ++a)
            gfx::write_cell_planes(a, 0x0000FFFFu);  // colour 3: planes 0 and 1 set
        gfx::panel_power_on();                       // nothing drawn yet: all five pictures
        gfx::update_panel_indicators(0, 0, 0, 0, 2);
        p.pictures = page_colours();
    });
    return p;
}

// The bounding boxes of the connected areas of pixels for which `in` holds.
template <typename In>
std::vector<Extent> areas(In in) {
    std::vector<bool> seen(640 * 480);
    std::vector<Extent> out;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            if (seen[static_cast<std::size_t>(y) * 640 + x] || !in(x, y)) continue;
            Extent e{x, y, x, y};
            std::vector<std::pair<int, int>> todo{{x, y}};
            seen[static_cast<std::size_t>(y) * 640 + x] = true;
            while (!todo.empty()) {
                auto [px, py] = todo.back();
                todo.pop_back();
                e = {std::min(e.x0, px), std::min(e.y0, py), std::max(e.x1, px),
                     std::max(e.y1, py)};
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    int nx = px + dx, ny = py + dy;
                    if (nx < 0 || nx >= 640 || ny < 0 || ny >= 480) continue;
                    auto i = static_cast<std::size_t>(ny) * 640 + nx;
                    if (seen[i] || !in(nx, ny)) continue;
                    seen[i] = true;
                    todo.push_back({nx, ny});
                }
            }
            out.push_back(e);
        }
    return out;
}

Codes tap(int x, int y) {
    InputTranslator in;
    InputTranslator::Events out;
    in.pointer_down(InputTranslator::mouse, x, y, out);
    in.pointer_up(InputTranslator::mouse, out);
    return codes(out);
}

}  // namespace

// The hit boxes against the pictures the program really paints: a button picture that moves
// without its hit box (or a hit box without its picture) fails here, whatever the numbers say.
TEST(InputTranslator, HitBoxesAreWhereThePanelPaintsItsPictures) {
    PaintedPanel p = paint_panel();
    ASSERT_FALSE(p.pictures.empty()) << "the program did not start";
    auto colour = [](const std::vector<std::uint8_t>& c, int x, int y) {
        return c[static_cast<std::size_t>(y) * 640 + x];
    };
    std::vector<Extent> drawn = areas([&](int x, int y) { return colour(p.pictures, x, y) != 3; });
    ASSERT_EQ(drawn.size(), 5u) << "four key pictures and the knob";
    // The keys stand in one column, left of the knob; top to bottom they are F1 to F4.
    std::sort(drawn.begin(), drawn.end(), [](const Extent& a, const Extent& b) {
        return a.x0 != b.x0 ? a.x0 < b.x0 : a.y0 < b.y0;
    });
    Extent knob = drawn.back();
    drawn.pop_back();

    // Every page pixel: on a key's picture it holds that key, anywhere else none.
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            int want = -1;
            for (int k = 0; k < 4; ++k)
                if (drawn[static_cast<std::size_t>(k)].holds(x, y)) want = k;
            int got = InputTranslator::button_at(x, y);
            if (got != want && wrong++ < 5)
                ADD_FAILURE() << "page (" << x << ", " << y << "): painted key " << want
                              << ", hit box " << got;
        }
    EXPECT_EQ(wrong, 0);

    // The dial turns left of the knob's painted middle and right of it.
    int middle = (knob.x0 + knob.x1 + 1) / 2, y = (knob.y0 + knob.y1) / 2;
    EXPECT_EQ(tap(middle - 1, y), (Codes{0xE0, 0x4B, 0xE0, 0xCB}));
    EXPECT_EQ(tap(middle, y), Codes{});
    EXPECT_EQ(tap(middle + 1, y), (Codes{0xE0, 0x4D, 0xE0, 0xCD}));
    // Everything the start paints on the dial face (the disc, its rims, the position marks and
    // the pictograms: whatever is not the bezel's grey right of the keys) turns the selector.
    int missed = 0;
    for (const Extent& face : areas([&](int x, int y) {
             return x > drawn[0].x1 + 16 && y >= 104 && y <= 375 && colour(p.start, x, y) != 14;
         }))
        for (auto [x, y] : {std::pair{face.x0, face.y0}, {face.x1, face.y1}})
            if (x != middle && tap(x, y).empty() && missed++ < 5)
                ADD_FAILURE() << "the dial's mark at (" << x << ", " << y << ") does not turn it";
    EXPECT_EQ(missed, 0);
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
