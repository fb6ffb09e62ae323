#include "ui/message_line.h"

#include "gfx/codepage.h"
#include "gfx/primitives.h"
#include "gfx/text.h"
#include "link/number_text.h"
#include "link/receiver.h"
#include "link/state_image.h"
#include "protocol/protocol.h"
#include "ui/boxes.h"
#include "ui/message_texts.h"
#include "ui/style.h"

namespace r47::ui {

char message_first_line[256];

namespace {

constexpr char line_break = 0x0D;
constexpr std::uint8_t font_message = font_list;
constexpr std::uint8_t font_icon = font_symbols;
constexpr std::int16_t centre_x = 135;
constexpr std::int16_t help_x = 43;

constexpr std::uint8_t caution_data_damaged = 0x01;

void fill_strip(std::uint8_t colour) {
    gfx::fill_box(10, 205, 260, 228, colour);
}

// Codes the terminal has no words for still tell the operator which code the controller sent,
// in the form of the texts that have words: "ERROR 57:", "HINWEIS 121:".
const char* code_only(const char* prefix, std::uint8_t code, char (&spare)[message_spare_size]) {
    char number[4];
    link::format_u8(number, &code, 0);
    link::string_copy(spare, prefix);
    link::string_append(spare, number);
    link::string_append(spare, ":");
    return spare;
}

}  // namespace

MessageKind message_kind() {
    if ((link::state[protocol::caution_flags] & caution_data_damaged) != 0)
        return MessageKind::caution;
    const std::uint8_t code = link::state[protocol::message_code];
    if (code == 0) return MessageKind::none;
    return code < hint_code_first ? MessageKind::error : MessageKind::hint;
}

const char* message_text(MessageKind kind, std::uint8_t code, char (&spare)[message_spare_size]) {
    switch (kind) {
        case MessageKind::caution:
            return caution_text;
        case MessageKind::error:
            return code <= error_code_last ? error_texts[code] : code_only("ERROR ", code, spare);
        case MessageKind::hint:
            return code <= hint_code_last ? hint_texts[code - hint_code_first]
                                          : code_only(KAM("HINWEIS "), code, spare);
        case MessageKind::none:
            break;
    }
    return "";
}

void draw_message_text(const char* text, std::uint8_t colour) {
    const std::uint8_t n = link::copy_until(message_first_line, text, line_break);
    if (text[n] == line_break) {
        gfx::draw_text_centred(centre_x, 205, message_first_line, font_message, colour);
        gfx::draw_text_centred(centre_x, 215, text + n + 1, font_message, colour);
    } else {
        gfx::draw_text_centred(centre_x, 210, message_first_line, font_message, colour);
    }
}

void draw_help_line(const char* text) {
    const std::uint8_t n = link::copy_until(message_first_line, text, line_break);
    // The icon is four one-colour layers: outline, top face, the two side faces, question mark.
    gfx::draw_text(12, 207, "\x16\x17", font_icon, black);
    gfx::draw_text(12, 207, "\x18\x19", font_icon, magenta);
    gfx::draw_glyph(12, 207, 0x1A, font_icon, cyan);
    gfx::draw_glyph(26, 207, 0x1B, font_icon, dark_cyan);
    gfx::draw_text(12, 207, "\x1C\x1D", font_icon, yellow);
    gfx::draw_text(help_x, 205, message_first_line, font_message, black);
    if (text[n] == line_break) gfx::draw_text(help_x, 215, text + n + 1, font_message, black);
}

void draw_message_line(std::uint8_t kind, std::uint8_t index) {
    draw_engraved_frame(8, 203, 261, 229);
    // A stale picture matters more than anything it shows.
    if (link::comm_lost != 0) {
        fill_strip(cyan);
        draw_message_text(comm_lost_text, black);
        return;
    }
    const MessageKind message = message_kind();
    if (message != MessageKind::none) {
        char spare[message_spare_size];
        const char* text = message_text(message, link::state[protocol::message_code], spare);
        // Errors and the caution are yellow on red, hints black on yellow.
        const bool alarm = message != MessageKind::hint;
        fill_strip(alarm ? red : yellow);
        draw_message_text(text, alarm ? yellow : black);
        return;
    }
    // No message: the help line for the entry under the cursor, over the panel's grey.
    if (index == 0xFF) return;
    const char* help = help_text(kind, index);
    if (help != nullptr) draw_help_line(help);
}

}  // namespace r47::ui
