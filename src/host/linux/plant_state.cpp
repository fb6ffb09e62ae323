#include "host/linux/plant_state.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/program.h"
#include "gfx/codepage.h"
#include "host/utf8.h"
#include "link/receiver.h"
#include "link/state_image.h"
#include "ui/header_panel.h"
#include "ui/message_line.h"

namespace r47::host {

namespace {

template <std::size_t N>
void copy_text(char (&dst)[N], const char* src) {
    std::size_t i = 0;
    for (; i + 1 < N && src[i] != '\0'; ++i) dst[i] = src[i];
    dst[i] = '\0';
}

template <std::size_t N>
bool same_text(const char (&a)[N], const char (&b)[N]) {
    return std::strncmp(a, b, N) == 0;
}

// A value box's glyphs are the characters they show, moved to the fonts' upper halves.
std::string box_text(const char* glyphs) {
    std::string plain;
    for (const char* p = glyphs; *p != '\0'; ++p) plain.push_back(static_cast<char>(*p & 0x7F));
    return plain;
}

std::string time_and_screen(const PlantState& s, std::int64_t unix_ms, const char* event) {
    return "{\"time\":\"" + iso_time(unix_ms) + "\",\"event\":\"" + event +
           "\",\"screen\":" + std::to_string(s.screen);
}

}  // namespace

bool PlantState::same_positions(const PlantState& o) const {
    return position_label == o.position_label && same_text(position, o.position) &&
           difference_label == o.difference_label && same_text(difference, o.difference) &&
           same_text(last, o.last) && same_text(override_percent, o.override_percent) &&
           same_text(offset, o.offset);
}

bool PlantState::same_report(const PlantState& o) const {
    return screen == o.screen && link_up == o.link_up && message_kind == o.message_kind &&
           message_code == o.message_code && same_text(message_text, o.message_text) &&
           selector == o.selector;
}

PlantState read_plant_state() {
    PlantState s;
    s.screen = link::state[link::screen_number];
    s.link_up = link::comm_lost == 0;
    const ui::MessageKind kind = ui::message_kind();
    s.message_kind = static_cast<std::uint8_t>(kind);
    // The code is what the controller sent; with the caution text up it still says which
    // error or hint the caution covers.
    s.message_code = link::state[link::message_code];
    char spare[ui::message_spare_size];
    copy_text(s.message_text, ui::message_text(kind, s.message_code, spare));
    s.selector = app::selector_position;

    const ui::HeaderShown& h = ui::header_shown;
    if (h.shown) {
        s.position_label = h.position_label[0];
        copy_text(s.position, h.position);
        s.difference_label = h.difference_label[0];
        copy_text(s.difference, h.difference);
        copy_text(s.last, h.last);
        copy_text(s.override_percent, h.override_percent);
        copy_text(s.offset, h.offset);
    }
    return s;
}

std::string utf8_from_terminal(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        const auto b = static_cast<std::uint8_t>(*p);
        if (b == 0x0D)
            out.push_back('\n');
        else if (b < 0x20)
            out.push_back(' ');
        else
            append_utf8(out, gfx::kamenicky_code_point(b));
    }
    return out;
}

std::string json_string(const std::string& utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                if (b < 0x20 || b == 0x7F) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", b);
                    out += esc;
                } else {
                    out.push_back(c);
                }
        }
    }
    return out + "\"";
}

const char* message_kind_name(std::uint8_t kind) {
    switch (static_cast<ui::MessageKind>(kind)) {
        case ui::MessageKind::caution:
            return "caution";
        case ui::MessageKind::error:
            return "error";
        case ui::MessageKind::hint:
            return "hint";
        case ui::MessageKind::none:
            break;
    }
    return "none";
}

std::string message_json(const PlantState& s) {
    return "{\"code\":" + std::to_string(s.message_code) + ",\"kind\":\"" +
           message_kind_name(s.message_kind) +
           "\",\"text\":" + json_string(utf8_from_terminal(s.message_text)) + "}";
}

std::string positions_json(const PlantState& s) {
    if (!s.header_shown()) return "{}";
    auto entry = [](std::string key, const char* value) {
        return json_string(key) + ":" + json_string(box_text(value));
    };
    auto letter = [](char glyph) { return std::string(1, static_cast<char>(glyph & 0x7F)); };
    // The unlabelled box shows the setup value, not an axis.
    const std::string first = s.position_label == 0 ? "value" : letter(s.position_label);
    std::string json = "{" + entry(first, s.position) + "," +
                       entry(letter(s.difference_label), s.difference) + "," + entry("Z", s.last);
    if (s.override_percent[0] != '\0') json += "," + entry("override", s.override_percent);
    if (s.offset[0] != '\0') json += "," + entry("offset", s.offset);
    return json + "}";
}

std::string iso_time(std::int64_t unix_ms) {
    const std::time_t seconds = static_cast<std::time_t>(unix_ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(unix_ms % 1000));
    return text;
}

std::string link_event_json(const PlantState& s, std::int64_t unix_ms) {
    return time_and_screen(s, unix_ms, "link") + ",\"link\":\"" + (s.link_up ? "up" : "down") +
           "\"}";
}

std::string message_event_json(const PlantState& s, std::int64_t unix_ms) {
    std::string m = message_json(s);
    return time_and_screen(s, unix_ms, "message") + "," + m.substr(1);
}

}  // namespace r47::host
