#include "ui/soft_keys.h"

#include "gfx/text.h"
#include "link/state_image.h"
#include "protocol/protocol.h"
#include "ui/boxes.h"
#include "ui/style.h"

namespace r47::ui {

SoftKeyLabels soft_key_labels{};

namespace {

constexpr std::uint8_t button_colour = blue;
constexpr std::uint8_t caption_colour = yellow;
constexpr std::uint8_t caption_font = font_small;
constexpr std::int16_t caption_x = 290;

// Limit-flag bits that offer a limit time for setting.
constexpr std::uint8_t left_time_shown = 0x10;
constexpr std::uint8_t right_time_shown = 0x80;

}  // namespace

void draw_soft_keys(const SoftKeyLabels& labels) {
    // Every button first: a caption never lies under the next button's shadow.
    for (int k = 0; k < 4; ++k) {
        const auto y0 = static_cast<std::uint8_t>(10 + 60 * k);
        draw_shadow_box(270, y0, 310, static_cast<std::uint8_t>(y0 + 40), button_colour);
    }
    for (int k = 0; k < 4; ++k) {
        const auto y0 = static_cast<std::uint8_t>(10 + 60 * k);
        const char* upper = labels.upper(k);
        const char* lower = labels.lower(k);
        if (upper == nullptr) continue;  // a lower line never stands alone
        if (lower != nullptr) {
            gfx::draw_text_centred(caption_x, static_cast<std::uint8_t>(y0 + 8), upper,
                                   caption_font, caption_colour);
            gfx::draw_text_centred(caption_x, static_cast<std::uint8_t>(y0 + 21), lower,
                                   caption_font, caption_colour);
        } else {
            gfx::draw_text_centred(caption_x, static_cast<std::uint8_t>(y0 + 15), upper,
                                   caption_font, caption_colour);
        }
    }
}

void apply_time_soft_key() {
    if (link::state[protocol::time_box_enable] != 1) return;
    if ((link::state[protocol::limit_flags] & (left_time_shown | right_time_shown)) == 0) return;
    soft_key_labels.upper(2) = "SET";
    soft_key_labels.lower(2) = "T";
}

}  // namespace r47::ui
