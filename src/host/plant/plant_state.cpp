#include "host/plant/plant_state.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "gfx/codepage.h"
#include "host/utf8.h"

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
    return screen == o.screen && link_up == o.link_up && selector == o.selector &&
           message_kind == o.message_kind && message_code == o.message_code &&
           same_text(message_text, o.message_text);
}

PlantState plant_state_from(const PassReport& r) {
    PlantState s;
    s.screen = r.screen;
    s.link_up = r.link_up != 0;
    s.message_kind = r.message_kind;
    s.message_code = r.message_code;
    copy_text(s.message_text, r.message_text);
    s.selector = r.selector;
    if (r.header_shown != 0) {
        s.position_label = static_cast<char>(r.position_label);
        copy_text(s.position, r.position);
        s.difference_label = static_cast<char>(r.difference_label);
        copy_text(s.difference, r.difference);
        copy_text(s.last, r.last);
        copy_text(s.override_percent, r.override_percent);
        copy_text(s.offset, r.offset);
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

const char* message_kind_name(std::uint8_t kind) {
    switch (kind) {
        case 1:
            return "caution";
        case 2:
            return "error";
        case 3:
            return "hint";
        default:
            return "none";
    }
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
