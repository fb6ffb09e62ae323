// The R47CLCD_ variables, all in one table: each one's name, the value taken when it is not set,
// the parser that reads it and the text --help prints for it. The terminal and its watcher
// process (which inherits the terminal's environment) read them through this table, --help
// prints it, and the manual page is checked against that --help. A new variable is a new row
// here and a new paragraph in the manual page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace r47::host {

// One per variable, in the table's order.
enum class Var : std::uint8_t {
    com1,
    com2,
    scale,
    fullscreen,
    capture,
    capture_limit,
    stats,
    lock_dir,
    view,
    view_http,
    view_scale,
    view_password_file,
    mqtt,
    mqtt_topic,
    mqtt_client_id,
    mqtt_password_file,
    mqtt_ca,
    mqtt_format,
    mqtt_json,
    sparkplug_group,
    sparkplug_node,
};

// Which reader takes a variable's value.
enum class Parser : std::uint8_t {
    path,          // a device, file or folder, taken as it is written
    scale,         // parse_scale: a whole scale, fit or panel
    yes_no,        // parse_yes_no: 1 or 0
    size,          // parse_size: bytes, or with K, M or G
    address_port,  // [ADDRESS:]PORT, a numeric IPv4 address (live_view_config.h)
    port,          // parse_port: 1 to 65535
    one_of,        // one of the row's words (is_one_of)
    secret_file,   // read_secret_file as a secret (secret_file.h)
    certificate,   // read_secret_file as a CA certificate
    host_port,     // HOST[:PORT] or [IPV6][:PORT] (parse_broker)
    topic,         // an MQTT topic base (plant_config.h)
    name,          // an MQTT client id or a Sparkplug id (plant_config.h)
};

struct Variable {
    Var var;
    std::string_view name;
    Parser parser;
    // The value taken when the variable is unset or empty; empty where there is none (the
    // feature is off) or it is worked out at start (the help says how).
    std::string_view fallback;
    // The words a one_of variable takes, separated by blanks.
    std::string_view words;
    // What --help says, its lines separated by '\n'. Rows next to each other with the same text
    // share one entry of the help.
    std::string_view help;
};

inline constexpr Variable variables[] = {
    {Var::com1, "R47CLCD_COM1", Parser::path, "/dev/ttyS0", "",
     "device behind COM1 / COM2 (default /dev/ttyS0, /dev/ttyS1)"},
    {Var::com2, "R47CLCD_COM2", Parser::path, "/dev/ttyS1", "",
     "device behind COM1 / COM2 (default /dev/ttyS0, /dev/ttyS1)"},
    {Var::scale, "R47CLCD_SCALE", Parser::scale, "", "",
     "whole scale 1, 2, ... (full screen too; at most what fits),\n"
     "fit: as large as the window allows at 4:3, or panel: only\n"
     "the rows the panel is drawn in, as large as they fit\n"
     "(default: the largest whole scale that fits)"},
    {Var::fullscreen, "R47CLCD_FULLSCREEN", Parser::yes_no, "0", "",
     "1: start full screen (Alt+Enter toggles)"},
    {Var::capture, "R47CLCD_CAPTURE", Parser::path, "", "",
     "file that records the session, for r47sim replay"},
    {Var::capture_limit, "R47CLCD_CAPTURE_LIMIT", Parser::size, "256M", "",
     "largest capture, bytes or with K, M, G (default 256M; 0: none)"},
    {Var::stats, "R47CLCD_STATS", Parser::path, "", "",
     "file that gets the host's counters at exit"},
    {Var::lock_dir, "R47CLCD_LOCK_DIR", Parser::path, "/run/lock", "",
     "where the ports' UUCP lock files go (default /run/lock)"},
    {Var::view, "R47CLCD_VIEW", Parser::address_port, "", "",
     "[ADDRESS:]PORT of a read-only live view for VNC viewers, and\n"
     "a browser page on the port 100 below it (default: none)"},
    {Var::view_http, "R47CLCD_VIEW_HTTP", Parser::port, "", "", "port of the browser page"},
    {Var::view_scale, "R47CLCD_VIEW_SCALE", Parser::one_of, "1", "1 2",
     "1 or 2: the view's picture at the page's size or doubled"},
    {Var::view_password_file, "R47CLCD_VIEW_PASSWORD_FILE", Parser::secret_file, "", "",
     "file whose first line is the viewers' password"},
    {Var::mqtt, "R47CLCD_MQTT", Parser::host_port, "", "",
     "HOST[:PORT] of an MQTT broker to publish what the terminal\n"
     "shows to (default: none)"},
    {Var::mqtt_topic, "R47CLCD_MQTT_TOPIC", Parser::topic, "", "",
     "topic base (default r47clcd/HOST-COM1-TAG, TAG from the\n"
     "machine id)"},
    {Var::mqtt_client_id, "R47CLCD_MQTT_CLIENT_ID", Parser::name, "", "",
     "client id (default r47clcd-HOST-COM1-TAG)"},
    {Var::mqtt_password_file, "R47CLCD_MQTT_PASSWORD_FILE", Parser::secret_file, "", "",
     "user name and password for the broker, a line each"},
    {Var::mqtt_ca, "R47CLCD_MQTT_CA", Parser::certificate, "", "",
     "CA certificate: TLS to the broker, its certificate checked"},
    {Var::mqtt_format, "R47CLCD_MQTT_FORMAT", Parser::one_of, "json", "json sparkplug",
     "json (default) or sparkplug (Sparkplug B)"},
    {Var::mqtt_json, "R47CLCD_MQTT_JSON", Parser::one_of, "typed", "typed strings",
     "typed (default: numbers, units, times) or strings (older)"},
    {Var::sparkplug_group, "R47CLCD_SPARKPLUG_GROUP", Parser::name, "r47clcd", "",
     "Sparkplug group id (default r47clcd)"},
    {Var::sparkplug_node, "R47CLCD_SPARKPLUG_NODE", Parser::name, "", "",
     "Sparkplug edge node id (default HOST-COM1-TAG)"},
};

inline constexpr std::size_t variable_count = sizeof variables / sizeof variables[0];

constexpr const Variable& variable(Var v) {
    return variables[static_cast<std::size_t>(v)];
}
// The name, for the reports that start with it.
inline std::string name_of(Var v) {
    return std::string(variable(v).name);
}

// The variable's value in this process's environment; null when it is unset or empty.
const char* env_value(Var v);
// The value, or the table's fallback when it is unset or empty.
std::string value_or_fallback(Var v);

// The environment part of --help: a line per variable (or pair sharing a text), the name in a
// column of its own and the text's further lines under the first.
std::string environment_help();

// The parsers. Each takes the whole text or refuses it; the callers say what was refused.

// A TCP port, 1 to 65535, in decimal digits only.
bool parse_port(std::string_view text, int& port);
// What every port setting says when it refuses a value.
inline constexpr const char* port_refused = "the port is not a number from 1 to 65535";

// R47CLCD_SCALE: a whole scale 1 to 64 (as strtol reads it: blanks and a sign before the digits
// go), or the word fit or panel.
struct WindowScale {
    int scale = 0;  // 0: the largest whole scale that fits
    bool fit = false;
    bool panel = false;
};
bool parse_scale(const std::string& text, WindowScale& scale);
// 1 or 0.
bool parse_yes_no(std::string_view text, bool& yes);
// A size in bytes: decimal digits, optionally followed by K, k, M or G for kibi-, mebi- or
// gibibytes; nothing that overflows 64 bits.
bool parse_size(const std::string& text, std::uint64_t& bytes);
// Whether text is one of the variable's words.
bool is_one_of(Var v, std::string_view text);

}  // namespace r47::host
