// The live view's settings, from the environment: where it listens, how large the picture is,
// and the password a viewer must give. Read once, before the terminal starts, so that a view
// that may not be opened as asked keeps the terminal from starting at all.
#pragma once

#include <string>

namespace r47::host {

struct LiveViewConfig {
    bool enabled = false;
    std::string address = "127.0.0.1";  // numeric IPv4, never a name
    bool loopback = true;               // 127.0.0.0/8
    int port = 5900;                    // VNC, and WebSocket for the browser page
    int http_port = 5800;               // the browser page
    int scale = 1;                      // 1 or 2
    std::string password;               // empty: none asked (loopback only)
};

// From the values of R47CLCD_VIEW ([ADDRESS:]PORT), R47CLCD_VIEW_HTTP (PORT),
// R47CLCD_VIEW_SCALE (1 or 2) and R47CLCD_VIEW_PASSWORD_FILE; null or empty: not set. No view
// asked: enabled stays false. Returns false with one line saying why when the view cannot be
// opened as asked; the terminal then does not start.
bool live_view_config(const char* view, const char* http, const char* scale,
                      const char* password_file, LiveViewConfig& config, std::string& error);

// The same from the process's environment.
bool live_view_config_from_environment(LiveViewConfig& config, std::string& error);

}  // namespace r47::host
