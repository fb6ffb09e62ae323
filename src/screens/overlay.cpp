#include "screens/overlay.h"

#include "gfx/text.h"
#include "link/state_image.h"
#include "protocol/protocol.h"
#include "ui/widgets.h"

namespace r47::screens {

void format_hex_bytes(char* dst, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    constexpr char digits[] = "0123456789ABCDEF";
    const std::uint8_t bytes[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        *dst++ = digits[bytes[i] >> 4];
        *dst++ = digits[bytes[i] & 0x0F];
        *dst++ = ' ';
    }
    *dst = '\0';
}

void draw_diag_overlay() {
    using link::state;
    using namespace protocol;
    char* text = reinterpret_cast<char*>(state.at(text_scratch));
    ui::draw_diag_text_box(3, 213);
    format_hex_bytes(text, state[screen_number], state[screen_item], state[cursor]);
    gfx::draw_text(3, 0, text, 1, 0);
    format_hex_bytes(text, state[message_code], state[cycle_step], state[aux_code]);
    gfx::draw_text(57, 0, text, 1, 0);
}

}  // namespace r47::screens
