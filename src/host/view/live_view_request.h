// What a browser or a viewer sends before the picture: an HTTP request head (for the page, or
// to turn the connection into a WebSocket), read with a size limit, and the rules for the names
// the view answers to. Plain functions over bytes, so that each can be tried with any input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace r47::host {

struct HttpRequest {
    std::string method, target, version;
    std::vector<std::pair<std::string, std::string>> headers;  // names lower case, values trimmed
    // The first header of that (lower-case) name, or null.
    const std::string* header(std::string_view name) const;
};

enum class HeadRead { incomplete, done, bad };

// Reads the request head at the start of bytes (up to and including its blank line). done:
// request filled and head_size the head's length; incomplete: no blank line yet and still within
// max_head; bad: not a request, or no end within max_head.
HeadRead read_request_head(std::string_view bytes, std::size_t max_head, HttpRequest& request,
                           std::size_t& head_size);

// A Host (or an origin's authority) split into its name and port; false when it is no
// authority at all. No port: port 0.
bool split_authority(std::string_view authority, std::string& name, int& port);

// Whether the view answers to a Host of this name: a numeric address (IPv4, or IPv6 in
// brackets), "localhost", or the machine's own host name. Any other name is refused: a page of
// another site that points its own name at this machine (DNS rebinding) names itself, not us.
bool name_served(std::string_view name, std::string_view host_name);

// What makes a WebSocket request acceptable: where the page that may open it lives.
struct WebSocketRule {
    std::string host_name;  // the machine's own host name
    // The browser page's port: an Origin must name it (on the VNC port), or 0: the WebSocket
    // comes in on the page's own port, and its Origin must be the page's origin exactly.
    int page_port = 0;
};

// The answer to a WebSocket upgrade request: "101 ..." with the handshake's response in
// response, or the refusal's status line ("403 Forbidden", "400 Bad Request") with why saying
// what was wrong, for the log.
std::string websocket_answer(const HttpRequest& request, const WebSocketRule& rule,
                             std::string& response, std::string& why);

// Whether a request asks to become a WebSocket at all.
bool asks_websocket(const HttpRequest& request);

}  // namespace r47::host
