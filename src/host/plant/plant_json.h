// The plant publisher's JSON topics, as plain functions of what the terminal shows: the typed
// form (numbers as numbers, units, the time each state began) and the older all-strings form a
// plant may already read. Made on the publisher's thread; nothing here touches the program.
#pragma once

#include <cstdint>
#include <string>

#include "host/plant/plant_state.h"

namespace r47::host {

// The layout of the topics under the base; goes up when a topic's payload changes shape.
// 1: the all-strings form; 2: typed, with info and mode.
inline constexpr int plant_topic_layout = 2;

enum class PlantJson : std::uint8_t { typed, strings };

// When each part of what the terminal shows took its present value, in milliseconds since 1970
// (UTC): what the retained topics carry as "ts".
struct PlantTimes {
    std::int64_t link = 0, screen = 0, message = 0, positions = 0, mode = 0;
};

// Who is publishing: the retained info topic, and the Sparkplug node's properties.
struct PlantInfo {
    std::string version;    // the terminal's
    std::string host;       // the machine's host name
    std::string port;       // COM1 or COM2
    std::string device;     // what the port is on this machine: /dev/ttyUSB0
    std::string client_id;  // the broker's name for this connection
    std::string format;     // json, strings or sparkplug
    std::int64_t started = 0;
};

// The screen's name for its number: "p_program_run" for 27, "none" for 255 (the waiting
// picture before the controller's first frame), "unknown_mode" for a number the terminal does
// not know.
const char* plant_screen_name(std::uint8_t screen);
// The selector's positions by the pictograms beside them on the dial: manual (a raised hand),
// dressing (the dressing tool), cycle (four arrows in a loop), arrow_to_n (an arrow into a box
// marked N), arrow_to_diamond (an arrow into an open diamond). What each means to the machine
// is the controller's business.
const char* plant_selector_name(std::uint8_t position);

// The value box's text as a JSON number, exactly as drawn ("-5.000"), or null when it is none.
std::string json_number(const std::string& text);

// {"version":"…","host":"…","port":"COM1","device":"/dev/ttyUSB0","client_id":"…",
//  "format":"json","layout":2,"started":"…","ts":"…"}; ts is the connection's time.
std::string plant_info_json(const PlantInfo& info, std::int64_t connected_ms);

// Each retained topic's payload in the chosen form; the typed ones carry the time the state
// began as "ts".
// link: {"state":"up","up":true,"ts":"…"}, or up / down.
std::string plant_link_payload(const PlantState& s, const PlantTimes& t, PlantJson form);
// screen: {"number":27,"name":"p_program_run","ts":"…"}, or 27.
std::string plant_screen_payload(const PlantState& s, const PlantTimes& t, PlantJson form);
// message: {"code":57,"kind":"error","text":"ERROR 57:","ts":"…"}.
std::string plant_message_payload(const PlantState& s, const PlantTimes& t, PlantJson form);
// positions: {"X":105.918,"X_text":"105.918",…,"override":100,"offset":-2,
//             "unit":{"X":"mm",…,"override":"%","offset":"µm"},"ts":"…"}, or the strings.
std::string plant_positions_payload(const PlantState& s, const PlantTimes& t, PlantJson form);
// mode: {"selector":2,"name":"cycle","ts":"…"}, in either form (the topic is new).
std::string plant_mode_payload(const PlantState& s, const PlantTimes& t);
// What link and screen say once the terminal has ended in order: nobody knows any more.
std::string plant_link_unknown(std::int64_t ms, PlantJson form);
std::string plant_screen_unknown(std::int64_t ms, PlantJson form);

}  // namespace r47::host
