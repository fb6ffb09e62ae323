#include "host/plant/plant_config.h"

#include <fcntl.h>
#include <mosquitto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "host/environment.h"
#include "host/fd.h"
#include "host/plant/sparkplug/sparkplug.h"
#include "host/watch/secret_file.h"

namespace r47::host {

std::string host_name() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') std::strcpy(name, "localhost");
    return name;
}

std::string node_id_for(const std::string& host) {
    std::string id = host;
    for (char& c : id)
        if (c == '/' || c == '+' || c == '#' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    return id.empty() ? "localhost" : id;
}

std::string machine_tag(const std::string& also) {
    // /etc/machine-id is made once per installation: two machines cloned with the same host
    // name still differ here. Six hex digits of its hash keep the names short. A topic base of
    // its own (two terminals on one machine, each with its own base) makes its own tag.
    const Fd fd(::open("/etc/machine-id", O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (!fd) return {};
    char id[128] = {};
    const ssize_t got = read(fd.get(), id, sizeof id - 1);
    if (got <= 0) return {};
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    auto mix = [&h](char c) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    };
    for (ssize_t i = 0; i < got && id[i] != '\n'; ++i) mix(id[i]);
    if (!also.empty()) mix('\n');
    for (char c : also) mix(c);
    char tag[8];
    std::snprintf(tag, sizeof tag, "%06llx", static_cast<unsigned long long>(h & 0xFFFFFF));
    return tag;
}

std::string default_identity(const std::string& port_name, const std::string& base) {
    std::string id = host_name() + "-" + port_name;
    if (const std::string tag = machine_tag(base); !tag.empty()) id += "-" + tag;
    return id;
}

std::string PlantConfig::broker_name() const {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool parse_broker(const std::string& text, int default_port, std::string& host, int& port,
                  std::string& error) {
    std::string h = text;
    std::string p;
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos) {
            error = "no ] after the IPv6 address";
            return false;
        }
        h = text.substr(1, close - 1);
        std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') {
                error = "expected :PORT after ]";
                return false;
            }
            p = rest.substr(1);
            if (p.empty()) p = "-";
        }
    } else if (const std::size_t colon = text.find(':');
               colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
        h = text.substr(0, colon);
        p = text.substr(colon + 1);
        if (p.empty()) p = "-";
    }
    if (h.empty()) {
        error = "no host name";
        return false;
    }
    port = default_port;
    if (!p.empty() && !parse_port(p, port)) {
        error = port_refused;
        return false;
    }
    host = h;
    return true;
}

bool check_topic_base(std::string& base, std::string& error) {
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base.empty() || base == "/") {
        error = "empty";
        return false;
    }
    if (base.find_first_of("+#") != std::string::npos) {
        error = "has a wildcard (+ or #)";
        return false;
    }
    // The broker takes UTF-8 topics only; a publish to anything else would fail every time.
    if (mosquitto_validate_utf8(base.c_str(), static_cast<int>(base.size())) != MOSQ_ERR_SUCCESS ||
        mosquitto_pub_topic_check((base + "/online").c_str()) != MOSQ_ERR_SUCCESS) {
        error = "not a topic name (UTF-8, no control characters)";
        return false;
    }
    return true;
}

bool read_password_file(const std::string& path, std::string& user, std::string& password,
                        std::string& error) {
    std::string text;
    if (!read_secret_file(path, SecretKind::secret, text, error)) return false;
    auto line = [&text](std::size_t& at) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string l = text.substr(at, end - at);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        at = end < text.size() ? end + 1 : end;
        return l;
    };
    std::size_t at = 0;
    user = line(at);
    password = line(at);
    if (user.empty()) {
        error = "no user name on its first line";
        password.clear();
        return false;
    }
    return true;
}

std::optional<PlantConfig> plant_config_from_environment(const Report& report,
                                                         const std::string& port_name) {
    const char* broker = env_value(Var::mqtt);
    if (broker == nullptr) return std::nullopt;
    auto refuse = [&report](const std::string& what) {
        report(Priority::warning, what + "; not publishing to the plant broker");
        return std::nullopt;
    };
    PlantConfig c;
    std::string error;
    if (const char* ca = env_value(Var::mqtt_ca)) {
        c.ca_file = ca;
        std::string pem;
        if (!read_secret_file(ca, SecretKind::certificate, pem, error))
            return refuse(name_of(Var::mqtt_ca) + " (" + ca + "): " + error);
    }
    if (!parse_broker(broker, c.ca_file.empty() ? plant_port : plant_tls_port, c.host, c.port,
                      error))
        return refuse(name_of(Var::mqtt) + " (" + broker + "): " + error);
    const char* topic = env_value(Var::mqtt_topic);
    c.base = topic != nullptr ? topic : "r47clcd/" + default_identity(port_name, {});
    if (!check_topic_base(c.base, error))
        return refuse(name_of(Var::mqtt_topic) + " (" + c.base + "): " + error);
    const char* id = env_value(Var::mqtt_client_id);
    c.client_id = id != nullptr
                      ? id
                      : "r47clcd-" + default_identity(port_name, topic != nullptr ? c.base : "");
    // The broker takes UTF-8 without NUL as the key of the session.
    if (c.client_id.size() > 256 ||
        mosquitto_validate_utf8(c.client_id.c_str(), static_cast<int>(c.client_id.size())) !=
            MOSQ_ERR_SUCCESS)
        return refuse(name_of(Var::mqtt_client_id) + " (" + c.client_id +
                      "): not a client id (UTF-8, at most 256 bytes)");
    // Under systemd the login may come as the credential mqtt-password (LoadCredential=).
    std::string file = secret_file_path(env_value(Var::mqtt_password_file), "mqtt-password");
    if (!file.empty() && !read_password_file(file, c.user, c.password, error))
        return refuse(name_of(Var::mqtt_password_file) + " (" + file + "): " + error);
    const std::string json = value_or_fallback(Var::mqtt_json);
    if (!is_one_of(Var::mqtt_json, json))
        return refuse(name_of(Var::mqtt_json) + " (" + json + "): neither typed nor strings");
    c.json = json == "strings" ? PlantJson::strings : PlantJson::typed;
    const std::string format = value_or_fallback(Var::mqtt_format);
    if (!is_one_of(Var::mqtt_format, format))
        return refuse(name_of(Var::mqtt_format) + " (" + format + "): neither json nor sparkplug");
    c.format = format == "sparkplug" ? PlantConfig::Format::sparkplug : PlantConfig::Format::json;
    // One node per machine and port, as the topic base: HOST-COM1-TAG.
    c.node = node_id_for(default_identity(port_name, {}));
    c.info.host = host_name();
    c.info.port = port_name;
    for (auto [var, value] :
         {std::pair{Var::sparkplug_group, &c.group}, std::pair{Var::sparkplug_node, &c.node}}) {
        if (const char* v = env_value(var)) {
            *value = v;
            if (!sparkplug::check_id(*value, error) ||
                mosquitto_validate_utf8(v, static_cast<int>(value->size())) != MOSQ_ERR_SUCCESS)
                return refuse(name_of(var) + " (" + v +
                              "): " + (error.empty() ? "not UTF-8" : error));
        }
    }
    return c;
}

}  // namespace r47::host
