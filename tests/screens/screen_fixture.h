// A powered-on terminal in graphics mode, with the controller's state written by field name
// and what the screen shows read back: the soft-key captions, the value lines, the canvas.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "fixture.h"
#include "gfx/primitives.h"
#include "host/scripted/fields.h"
#include "link/state_image.h"
#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "protocol/protocol.h"
#include "screens/descriptors.h"
#include "screens/dispatcher.h"
#include "ui/axis_bar.h"
#include "ui/soft_keys.h"
#include "ui/widgets.h"

namespace r47::test {

struct Rect {
    int x1, y1, x2, y2;
};

class ScreenTest : public Powered {
  protected:
    using Picture = std::array<std::uint8_t, 320 * 240>;

    void SetUp() override {
        Powered::SetUp();
        platform::bios_set_video_mode(0x12);
    }

    // Fields by name in the units the screens show: "screen_number 26, cursor 7, FV 123.456".
    void given(std::string_view fields) {
        if (fields.empty()) return;
        host::Image image;
        std::memcpy(image.data(), link::state.bytes, image.size());
        std::string error;
        ASSERT_TRUE(host::apply_fields(image, fields, error)) << error;
        std::memcpy(link::state.bytes, image.data(), image.size());
    }

    // One pass of the dispatcher over the given state; the picture is kept for the checks.
    void show(std::string_view fields) {
        given(fields);
        screens::draw_screen();
        picture = canvas();
    }

    // The four keys as "upper/lower" (or "upper", or "" for an empty key), joined by ", ".
    static std::string keys() {
        std::string out;
        for (int k = 0; k < 4; ++k) {
            if (k) out += ", ";
            const char* upper = ui::soft_key_labels.upper(k);
            const char* lower = ui::soft_key_labels.lower(k);
            if (upper) out += upper;
            if (lower) out += std::string("/") + lower;
        }
        return out;
    }

    static std::string value_line(int line) { return screens::value_lines[line]; }
    static std::string scratch() {
        return reinterpret_cast<const char*>(link::state.at(protocol::text_scratch));
    }

    static std::uint8_t pixel(int x, int y) {
        std::uint32_t cell =
            platform::vga().planes_at(static_cast<std::uint16_t>(40000 + 80 * y + x / 8));
        int bit = 7 - x % 8;
        std::uint8_t colour = 0;
        for (int k = 0; k < 4; ++k) colour |= ((cell >> (8 * k + bit)) & 1) << k;
        return colour;
    }
    static Picture canvas() {
        Picture p{};
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) p[y * 320 + x] = pixel(x, y);
        return p;
    }
    std::uint8_t shown(int x, int y) const { return picture[y * 320 + x]; }

    // True when the shown picture holds, inside r, exactly what `reference` draws on the
    // panel's light grey. The canvas is drawn over for the comparison; the kept picture is not.
    bool shows(Rect r, const std::function<void()>& reference) const {
        gfx::fill_box(static_cast<std::int16_t>(r.x1), static_cast<std::uint8_t>(r.y1),
                      static_cast<std::int16_t>(r.x2), static_cast<std::uint8_t>(r.y2), 14);
        reference();
        for (int y = r.y1; y <= r.y2; ++y)
            for (int x = r.x1; x <= r.x2; ++x)
                if (pixel(x, y) != shown(x, y)) return false;
        return true;
    }

    // The handwheel markers the picture shows, as "x,y:multiplier" joined by blanks, looked for
    // at every place the screens use.
    std::string markers() const {
        std::string out;
        constexpr int places[][2] = {{141, 63}, {141, 153}, {141, 123}, {141, 93},
                                     {148, 16}, {8, 64},    {8, 172},   {158, 64}};
        for (const auto& p : places) {
            const Rect area{p[0], p[1], p[0] + 16, p[1] + 21};
            for (std::uint8_t m = 0; m <= 3; ++m) {
                if (!shows(area, [&] {
                        ui::draw_handwheel_marker(static_cast<std::int16_t>(p[0]),
                                                  static_cast<std::uint8_t>(p[1]), m);
                    }))
                    continue;
                if (!out.empty()) out += ' ';
                out += std::to_string(p[0]) + "," + std::to_string(p[1]) + ":" + std::to_string(m);
                break;
            }
        }
        return out;
    }

    // The row whose highlight bar the list box at (x, y) shows, or -1 for none.
    int highlighted_row(int x, int y, int rows) const {
        for (int r = 0; r < rows; ++r) {
            std::uint8_t c = shown(x + 3, y + 13 * r + 3);
            if (c == 3 || c == 13) return r;
        }
        return -1;
    }
    // The highlight's colour at that row: 3 for the plain bar, 13 while editing.
    std::uint8_t bar_colour(int x, int y, int row) const { return shown(x + 3, y + 13 * row + 3); }

    Picture picture{};
};

inline constexpr Rect message_strip{8, 203, 262, 230};
inline constexpr Rect title_left{10, 10, 54, 54};
inline constexpr Rect title_right{60, 10, 104, 54};

}  // namespace r47::test
