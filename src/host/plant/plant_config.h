// Where the plant publisher sends the terminal's state, from the environment: the broker
// (R47CLCD_MQTT=HOST[:PORT]), the topic base (R47CLCD_MQTT_TOPIC), the client id
// (R47CLCD_MQTT_CLIENT_ID), the login (R47CLCD_MQTT_PASSWORD_FILE), TLS (R47CLCD_MQTT_CA) and what
// is published: typed JSON, the older strings (R47CLCD_MQTT_JSON=strings) or Sparkplug B
// (R47CLCD_MQTT_FORMAT=sparkplug, under R47CLCD_SPARKPLUG_GROUP and R47CLCD_SPARKPLUG_NODE). Off
// unless R47CLCD_MQTT is set.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/environment.h"
#include "host/plant/plant_json.h"
#include "host/report.h"

namespace r47::host {

struct PlantConfig {
    std::string host;
    int port = 1883;
    std::string base;  // topics are base + "/online" and so on
    std::string user;  // empty: no login
    std::string password;
    std::string ca_file;  // empty: plain TCP
    // The broker's key for this terminal's session: stable across restarts, one per machine,
    // port and topic base (r47clcd-HOST-COM1-TAG) unless R47CLCD_MQTT_CLIENT_ID says.
    std::string client_id;

    enum class Format : std::uint8_t { json, sparkplug };
    Format format = Format::json;
    PlantJson json = PlantJson::typed;
    // Sparkplug: the group id.
    std::string group = std::string(variable(Var::sparkplug_group).fallback);
    std::string node;  // Sparkplug: the edge node id; default HOST-COM1-TAG
    // Who publishes, for the info topic and the node's properties: the host and the port here,
    // the rest from the terminal (the device, its start) before the publisher starts.
    PlantInfo info;

    // "HOST:PORT" as the reports name the broker.
    std::string broker_name() const;
};

inline constexpr int plant_port = 1883;
inline constexpr int plant_tls_port = 8883;

// HOST, HOST:PORT, [IPV6], [IPV6]:PORT, or a bare IPv6 address. False with a reason on anything
// else (no host, a port that is not 1 to 65535).
bool parse_broker(const std::string& text, int default_port, std::string& host, int& port,
                  std::string& error);
// A topic base a broker takes as the start of topic names: not empty, no wildcard (+ #), no NUL;
// trailing slashes dropped. False with a reason.
bool check_topic_base(std::string& base, std::string& error);
// The password file: the user name on its first line, the password on its second (it may be
// missing for a login without password). Read as a secret (secret_file.h), and refused when it
// names no user.
bool read_password_file(const std::string& path, std::string& user, std::string& password,
                        std::string& error);

// A name with '/', '+', '#' and control characters made '_': a Sparkplug node id.
std::string node_id_for(const std::string& host);
// The machine's host name ("localhost" when it has none).
std::string host_name();

// The publisher's settings, or none when it is off or a setting cannot be used (then reported
// in one line, and the terminal runs without it).
// port_name: the terminal's port ("COM1"), part of the default topic base and client id.
std::optional<PlantConfig> plant_config_from_environment(const Report& report,
                                                         const std::string& port_name = "COM1");

// HOST-COM1-TAG: the default topic base's last level and the client id's end. TAG: six hex
// digits of a hash of /etc/machine-id and base (a topic base set by hand; empty for the default).
std::string default_identity(const std::string& port_name, const std::string& base);

}  // namespace r47::host
