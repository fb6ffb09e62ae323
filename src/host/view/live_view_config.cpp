#include "host/view/live_view_config.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/environment.h"
#include "host/watch/secret_file.h"

namespace r47::host {

namespace {

bool set(const char* v) {
    return v != nullptr && *v != '\0';
}

// The first line of the file, which only its owner may read or change: the password travels
// through the protocol's challenge, so whoever reads the file can watch the machine.
bool read_password(const std::string& path, std::string& password, std::string& error) {
    const std::string what = name_of(Var::view_password_file) + " (" + path + "): ";
    std::string text;
    if (!read_secret_file(path, SecretKind::secret, text, error)) {
        error = what + error;
        return false;
    }
    password = text.substr(0, text.find_first_of("\r\n"));
    if (password.empty()) {
        error = what + "the first line is empty; write the password on it";
        return false;
    }
    return true;
}

}  // namespace

bool live_view_config(const char* view, const char* http, const char* scale,
                      const char* password_file, LiveViewConfig& c, std::string& error) {
    c = LiveViewConfig{};
    if (!set(view)) return true;
    const std::string v = view;
    const std::string what = name_of(Var::view) + "=" + v + ": ";
    std::string address = "127.0.0.1", port;
    if (v[0] == '[') {
        // The VNC library's listener of this Debian release cannot listen on IPv6 alone.
        error = what + "the view listens on IPv4 addresses only (127.0.0.1 for this machine)";
        return false;
    }
    if (std::size_t colon = v.rfind(':'); colon != std::string::npos) {
        address = v.substr(0, colon);
        port = v.substr(colon + 1);
    } else {
        port = v;
    }
    if (!parse_port(port, c.port)) {
        error = what + port_refused;
        return false;
    }
    in_addr a4{};
    if (inet_pton(AF_INET, address.c_str(), &a4) != 1) {
        error = what + "'" + address + "' is not a numeric IPv4 address";
        return false;
    }
    c.loopback = (ntohl(a4.s_addr) >> 24) == 127;
    c.address = address;

    // The browser page sits 100 below the VNC port, where viewers of old looked for it.
    c.http_port = c.port - 100;
    if (set(http)) {
        if (!parse_port(http, c.http_port)) {
            error = name_of(Var::view_http) + "=" + http + ": " + port_refused;
            return false;
        }
    } else if (c.http_port < 1) {
        error = what + "the browser page would be on port " + std::to_string(c.http_port) +
                "; set " + name_of(Var::view_http);
        return false;
    }
    if (c.http_port == c.port) {
        error = name_of(Var::view_http) + ": the browser page needs a port of its own, not " + port;
        return false;
    }
    const std::string scale_text =
        set(scale) ? scale : std::string(variable(Var::view_scale).fallback);
    if (!is_one_of(Var::view_scale, scale_text)) {
        error = name_of(Var::view_scale) + "=" + scale_text + ": the scale is 1 or 2";
        return false;
    }
    c.scale = scale_text == "2" ? 2 : 1;
    if (set(password_file)) {
        if (!read_password(password_file, c.password, error)) return false;
    } else if (!c.loopback) {
        error = what + address + " is not a loopback address, and no " +
                name_of(Var::view_password_file) +
                " is set: a view beyond this machine needs a password (and an SSH tunnel or a VPN)";
        return false;
    }
    c.enabled = true;
    return true;
}

bool live_view_config_from_environment(LiveViewConfig& config, std::string& error) {
    return live_view_config(
        env_value(Var::view), env_value(Var::view_http), env_value(Var::view_scale),
        secret_file_path(env_value(Var::view_password_file), "view-password").c_str(), config,
        error);
}

}  // namespace r47::host
