// What the plant publisher reports about the terminal: a small copy of what the operator sees
// (screen, link, the message line's message, the header panel's axis values), taken from the
// pass report, and the texts and JSON the broker gets for it.
#pragma once

#include <cstdint>
#include <string>

#include "host/json_string.h"
#include "host/pass_report.h"

namespace r47::host {

struct PlantState {
    std::uint8_t screen = 255;
    bool link_up = false;
    std::uint8_t message_kind = 0;  // as in the pass report: 0 none, 1 caution, 2 error, 3 hint
    std::uint8_t message_code = 0;
    char message_text[128] = {};  // Kamenický, 0x0D between two lines
    // The header panel's boxes as the last pass drew them, in the glyph bytes drawn; all empty
    // when the screen shows no header panel.
    char position_label = 0;  // the axis letter's glyph, 0 for the unlabelled setup value
    char position[16] = {};
    char difference_label = 0;
    char difference[16] = {};
    char last[16] = {};
    char override_percent[8] = {};  // empty when the screen shows no override box
    char offset[12] = {};           // empty when the screen shows no offset box
    std::uint8_t selector = 0;      // the selector position 0-4

    bool header_shown() const { return position[0] != '\0'; }
    bool same_positions(const PlantState& o) const;
    // Everything but the positions.
    bool same_report(const PlantState& o) const;
    bool operator==(const PlantState& o) const { return same_report(o) && same_positions(o); }
};

// The publisher's copy of a pass report.
PlantState plant_state_from(const PassReport& r);

// Kamenický bytes (or the fonts' upper-half glyphs, read as the characters they show) to UTF-8:
// 0x0D becomes a line feed, the font's narrow blanks a space, a code that holds no letter U+FFFD.
std::string utf8_from_terminal(const char* text);

const char* message_kind_name(std::uint8_t kind);
// {"code":57,"kind":"error","text":"ERROR 57:"}
std::string message_json(const PlantState& s);
// {"X":"123.456","A":"0.000","Z":"-5.000"}, and "override":"100", "offset":"-2" where the
// screen shows those boxes; {} when it shows no header panel.
std::string positions_json(const PlantState& s);
// "2026-12-24T15:14:02.123Z" for milliseconds since 1970 (UTC).
std::string iso_time(std::int64_t unix_ms);
// {"time":"…","event":"link","link":"down","screen":26}
std::string link_event_json(const PlantState& s, std::int64_t unix_ms);
// {"time":"…","event":"message","code":57,"kind":"error","text":"…","screen":26}
std::string message_event_json(const PlantState& s, std::int64_t unix_ms);

}  // namespace r47::host
