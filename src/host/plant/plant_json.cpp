#include "host/plant/plant_json.h"

#include <string_view>

namespace r47::host {

namespace {

// A value box's glyphs are the characters they show, moved to the fonts' upper halves.
std::string box_text(const char* glyphs) {
    std::string plain;
    for (const char* p = glyphs; *p != '\0'; ++p) plain.push_back(static_cast<char>(*p & 0x7F));
    return plain;
}

std::string letter(char glyph) {
    return std::string(1, static_cast<char>(glyph & 0x7F));
}

std::string ts(std::int64_t ms) {
    return ",\"ts\":\"" + iso_time(ms) + "\"}";
}

}  // namespace

const char* plant_screen_name(std::uint8_t screen) {
    switch (screen) {
        case 0:
            return "manual";
        case 1:
            return "dressing_run";
        case 3:
            return "setup";
        case 5:
            return "setup_number";
        case 6:
            return "a_cycle_run";
        case 8:
            return "value_entry";
        case 11:
            return "adjust_dresser";
        case 12:
            return "question";
        case 14:
            return "group_edit";
        case 16:
            return "group_run";
        case 21:
            return "p_cycle_run";
        case 22:
            return "diagnostic_mode";
        case 26:
            return "p_program_edit";
        case 27:
            return "p_program_run";
        case 28:
            return "p_cycle_edit";
        case 29:
            return "go_prompt";
        case 31:
            return "a_cycle_edit";
        case 32:
            return "a_program_run";
        case 33:
            return "a_program_edit";
        case 38:
            return "dressing_edit";
        case 255:
            return "none";
        default:
            return "unknown_mode";
    }
}

const char* plant_selector_name(std::uint8_t position) {
    static const char* const names[] = {"manual", "dressing", "cycle", "arrow_to_n",
                                        "arrow_to_diamond"};
    return position < 5 ? names[position] : "unknown";
}

std::string json_number(const std::string& text) {
    // What the formatters draw: a minus, digits without leading zeros, a point and decimals.
    std::string_view v = text;
    if (!v.empty() && v.front() == '-') v.remove_prefix(1);
    const std::size_t point = v.find('.');
    const std::string_view whole = v.substr(0, point);
    const std::string_view decimals =
        point == std::string_view::npos ? std::string_view{} : v.substr(point + 1);
    auto digits = [](std::string_view d) {
        if (d.empty()) return false;
        for (char c : d)
            if (c < '0' || c > '9') return false;
        return true;
    };
    if (!digits(whole) || (whole.size() > 1 && whole[0] == '0') ||
        (point != std::string_view::npos && !digits(decimals)))
        return "null";
    return text;
}

std::string plant_info_json(const PlantInfo& info, std::int64_t connected_ms) {
    return "{\"version\":" + json_string(info.version) + ",\"host\":" + json_string(info.host) +
           ",\"port\":" + json_string(info.port) + ",\"device\":" + json_string(info.device) +
           ",\"client_id\":" + json_string(info.client_id) +
           ",\"format\":" + json_string(info.format) +
           ",\"layout\":" + std::to_string(plant_topic_layout) + ",\"started\":\"" +
           iso_time(info.started) + "\"" + ts(connected_ms);
}

std::string plant_link_payload(const PlantState& s, const PlantTimes& t, PlantJson form) {
    const char* state = s.link_up ? "up" : "down";
    if (form == PlantJson::strings) return state;
    return std::string("{\"state\":\"") + state + "\",\"up\":" + (s.link_up ? "true" : "false") +
           ts(t.link);
}

std::string plant_screen_payload(const PlantState& s, const PlantTimes& t, PlantJson form) {
    if (form == PlantJson::strings) return std::to_string(s.screen);
    return "{\"number\":" + std::to_string(s.screen) + ",\"name\":\"" +
           plant_screen_name(s.screen) + "\"" + ts(t.screen);
}

std::string plant_message_payload(const PlantState& s, const PlantTimes& t, PlantJson form) {
    std::string m = message_json(s);
    if (form == PlantJson::strings) return m;
    m.pop_back();
    return m + ts(t.message);
}

std::string plant_positions_payload(const PlantState& s, const PlantTimes& t, PlantJson form) {
    if (form == PlantJson::strings) return positions_json(s);
    if (!s.header_shown()) return "{" + ts(t.positions).substr(1);
    std::string values, units;
    // Thousandths: the number, the text as drawn beside it (its three decimals are the
    // display's resolution), and the unit.
    auto milli = [&](const std::string& key, const char* glyphs) {
        const std::string text = box_text(glyphs);
        values += json_string(key) + ":" + json_number(text) + "," + json_string(key + "_text") +
                  ":" + json_string(text) + ",";
        units += json_string(key) + ":\"mm\",";
    };
    auto whole = [&](const char* key, const char* glyphs, const char* unit) {
        if (glyphs[0] == '\0') return;
        values += std::string("\"") + key + "\":" + json_number(box_text(glyphs)) + ",";
        units += std::string("\"") + key + "\":\"" + unit + "\",";
    };
    if (s.position_label == 0) {
        // The value-entry screen's unlabelled value: the terminal knows no unit for it.
        const std::string text = box_text(s.position);
        values += "\"value\":" + json_number(text) + ",\"value_text\":" + json_string(text) + ",";
    } else {
        milli(letter(s.position_label), s.position);
    }
    milli(letter(s.difference_label), s.difference);
    milli("Z", s.last);
    whole("override", s.override_percent, "%");
    whole("offset", s.offset, "\xC2\xB5m");
    if (!units.empty()) units.pop_back();
    return "{" + values + "\"unit\":{" + units + "}" + ts(t.positions);
}

std::string plant_mode_payload(const PlantState& s, const PlantTimes& t) {
    return "{\"selector\":" + std::to_string(s.selector) + ",\"name\":\"" +
           plant_selector_name(s.selector) + "\"" + ts(t.mode);
}

std::string plant_link_unknown(std::int64_t ms, PlantJson form) {
    if (form == PlantJson::strings) return "unknown";
    return "{\"state\":\"unknown\",\"up\":null" + ts(ms);
}

std::string plant_screen_unknown(std::int64_t ms, PlantJson form) {
    if (form == PlantJson::strings) return "unknown";
    return "{\"number\":null,\"name\":\"unknown\"" + ts(ms);
}

}  // namespace r47::host
