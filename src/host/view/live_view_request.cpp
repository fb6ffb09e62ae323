#include "host/view/live_view_request.h"

#include <arpa/inet.h>
#include <nettle/base64.h>
#include <nettle/sha1.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace r47::host {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Whether a comma-separated header value holds the token (case-insensitive).
bool has_token(const std::string* value, std::string_view token) {
    if (value == nullptr) return false;
    std::string_view rest = *value;
    while (!rest.empty()) {
        std::size_t comma = rest.find(',');
        if (lower(trim(rest.substr(0, comma))) == token) return true;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

bool is_token_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool valid_key(const std::string& key) {
    // 16 random bytes in base64: 22 characters and "==".
    if (key.size() != 24 || key.compare(22, 2, "==") != 0) return false;
    return std::all_of(key.begin(), key.begin() + 22, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/';
    });
}

std::string accept_key(const std::string& key) {
    static constexpr std::string_view guid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    std::string joined = key + std::string(guid);
    sha1_ctx ctx;
    sha1_init(&ctx);
    sha1_update(&ctx, joined.size(), reinterpret_cast<const std::uint8_t*>(joined.data()));
    std::uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_digest(&ctx, sizeof digest, digest);
    char out[BASE64_ENCODE_RAW_LENGTH(SHA1_DIGEST_SIZE) + 1] = {};
    base64_encode_raw(out, sizeof digest, digest);
    return std::string(out, BASE64_ENCODE_RAW_LENGTH(SHA1_DIGEST_SIZE));
}

}  // namespace

const std::string* HttpRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (k == name) return &v;
    return nullptr;
}

HeadRead read_request_head(std::string_view bytes, std::size_t max_head, HttpRequest& request,
                           std::size_t& head_size) {
    // A head ends with an empty line; lines end in CRLF, or a bare LF from a hand-typed request.
    std::size_t end = std::string_view::npos, after = 0;
    for (std::size_t i = 0; i < bytes.size() && i < max_head; ++i) {
        if (bytes[i] != '\n') continue;
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            end = i + 1;
            after = i + 2;
            break;
        }
        if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') {
            end = i + 1;
            after = i + 3;
            break;
        }
    }
    if (end == std::string_view::npos)
        return bytes.size() >= max_head ? HeadRead::bad : HeadRead::incomplete;
    if (after > max_head) return HeadRead::bad;
    request = HttpRequest{};
    std::string_view head = bytes.substr(0, end);
    bool first = true;
    while (!head.empty()) {
        std::size_t nl = head.find('\n');
        std::string_view line = head.substr(0, nl);
        head.remove_prefix(nl == std::string_view::npos ? head.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        for (char c : line)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
                return HeadRead::bad;
        if (first) {
            first = false;
            std::size_t sp1 = line.find(' ');
            std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
            if (sp1 == 0 || sp2 == std::string_view::npos || sp2 == sp1 + 1) return HeadRead::bad;
            request.method = std::string(line.substr(0, sp1));
            request.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
            request.version = std::string(line.substr(sp2 + 1));
            if (!std::all_of(request.method.begin(), request.method.end(), is_token_char) ||
                request.version.rfind("HTTP/", 0) != 0 ||
                request.target.find(' ') != std::string::npos)
                return HeadRead::bad;
            continue;
        }
        std::size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos) return HeadRead::bad;
        std::string_view name = line.substr(0, colon);
        if (!std::all_of(name.begin(), name.end(), is_token_char)) return HeadRead::bad;
        request.headers.emplace_back(lower(name), std::string(trim(line.substr(colon + 1))));
        if (request.headers.size() > 100) return HeadRead::bad;
    }
    if (first) return HeadRead::bad;
    head_size = after;
    return HeadRead::done;
}

bool split_authority(std::string_view authority, std::string& name, int& port) {
    port = 0;
    std::string_view rest;
    if (!authority.empty() && authority.front() == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        name = std::string(authority.substr(0, close + 1));
        rest = authority.substr(close + 1);
    } else {
        std::size_t colon = authority.find(':');
        name = std::string(authority.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon);
    }
    if (name.empty()) return false;
    if (!rest.empty()) {
        if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) return false;
        int p = 0;
        for (char c : rest.substr(1)) {
            if (c < '0' || c > '9') return false;
            p = p * 10 + (c - '0');
        }
        if (p < 1 || p > 65535) return false;
        port = p;
    }
    return true;
}

bool name_served(std::string_view name, std::string_view host_name) {
    std::string n = lower(name);
    if (n == "localhost" || (!host_name.empty() && n == lower(host_name))) return true;
    in_addr a4{};
    if (inet_pton(AF_INET, n.c_str(), &a4) == 1) return true;
    in6_addr a6{};
    return n.size() > 2 && n.front() == '[' && n.back() == ']' &&
           inet_pton(AF_INET6, n.substr(1, n.size() - 2).c_str(), &a6) == 1;
}

bool asks_websocket(const HttpRequest& request) {
    return has_token(request.header("upgrade"), "websocket");
}

std::string websocket_answer(const HttpRequest& request, const WebSocketRule& rule,
                             std::string& response, std::string& why) {
    const char* bad = "400 Bad Request";
    const char* forbidden = "403 Forbidden";
    if (request.method != "GET" || request.version != "HTTP/1.1") {
        why = "not a GET of HTTP/1.1";
        return bad;
    }
    const std::string* key = request.header("sec-websocket-key");
    const std::string* version = request.header("sec-websocket-version");
    if (!asks_websocket(request) || !has_token(request.header("connection"), "upgrade") ||
        version == nullptr || *version != "13" || key == nullptr || !valid_key(*key)) {
        why = "not a WebSocket handshake";
        return bad;
    }
    const std::string* host = request.header("host");
    std::string host_name;
    int host_port = 0;
    if (host == nullptr || !split_authority(*host, host_name, host_port) ||
        !name_served(host_name, rule.host_name)) {
        why = "a Host the view does not serve";
        return forbidden;
    }
    // Only the terminal's own page may open the picture: a page of any other site that the
    // technician's browser shows would otherwise watch along.
    const std::string* origin = request.header("origin");
    std::string origin_name;
    int origin_port = 0;
    bool own = false;
    if (origin != nullptr) {
        std::string o = lower(*origin);
        std::size_t scheme_end = o.find("://");
        std::string scheme = scheme_end == std::string::npos ? "" : o.substr(0, scheme_end);
        std::string authority = scheme_end == std::string::npos ? "" : o.substr(scheme_end + 3);
        if ((scheme == "http" || scheme == "https") && authority.find('/') == std::string::npos &&
            split_authority(authority, origin_name, origin_port)) {
            if (rule.page_port == 0) {
                own = authority == lower(*host);
            } else {
                int page = origin_port != 0 ? origin_port : (scheme == "https" ? 443 : 80);
                own = page == rule.page_port && origin_name == lower(host_name) &&
                      name_served(origin_name, rule.host_name);
            }
        }
    }
    if (!own) {
        why = origin == nullptr ? "no Origin" : "a foreign Origin";
        return forbidden;
    }
    // The picture goes as binary frames; a client that offers subprotocols must offer that one.
    std::string protocol_line;
    if (const std::string* protocols = request.header("sec-websocket-protocol")) {
        if (!has_token(protocols, "binary")) {
            why = "no binary subprotocol offered";
            return bad;
        }
        protocol_line = "Sec-WebSocket-Protocol: binary\r\n";
    }
    response =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: " +
        accept_key(*key) + "\r\n" + protocol_line + "\r\n";
    return "101 Switching Protocols";
}

}  // namespace r47::host
