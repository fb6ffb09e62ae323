// A small client of the VNC protocol for the live view's tests: it connects over loopback,
// takes the handshake a viewer takes, and then sends what a test wants (keys, pointer, clipboard,
// update requests) or reads pictures in raw encoding.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/loopback.h"
#include "host/pty_pair.h"

namespace r47::test {

// A TCP connection to 127.0.0.1:port, or -1.
inline int connect_loopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline bool send_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Exactly n bytes within timeout_ms, or fewer when the peer closed or time ran out.
inline std::string read_exact(int fd, std::size_t n, int timeout_ms) {
    std::string out;
    std::int64_t until = monotonic_ns() + std::int64_t{timeout_ms} * 1'000'000;
    while (out.size() < n) {
        int left = static_cast<int>((until - monotonic_ns()) / 1'000'000);
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) break;
        char buf[65536];
        ssize_t got = recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
        if (got <= 0) break;
        out.append(buf, static_cast<std::size_t>(got));
    }
    return out;
}

inline std::uint32_t be32(const std::string& s, std::size_t at) {
    return (std::uint32_t{static_cast<std::uint8_t>(s[at])} << 24) |
           (std::uint32_t{static_cast<std::uint8_t>(s[at + 1])} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(s[at + 2])} << 8) |
           static_cast<std::uint8_t>(s[at + 3]);
}
inline std::uint16_t be16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(s[at]) << 8) |
                                      static_cast<std::uint8_t>(s[at + 1]));
}
inline std::string u16(unsigned v) {
    return {static_cast<char>(v >> 8), static_cast<char>(v)};
}
inline std::string u32(std::uint32_t v) {
    return u16(v >> 16) + u16(v & 0xFFFF);
}

class RfbClient {
  public:
    explicit RfbClient(int port) : fd_(connect_loopback(port)) {}
    ~RfbClient() {
        if (fd_ >= 0) close(fd_);
    }
    RfbClient(const RfbClient&) = delete;
    RfbClient& operator=(const RfbClient&) = delete;

    int fd() const { return fd_; }
    void disconnect() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    // The security types the server offers, after the version exchange.
    std::vector<int> offered;

    // Version 3.8, no authentication, shared. False (with offered filled) when the server asks
    // for more than None, or anything goes wrong.
    bool handshake() {
        if (fd_ < 0 || read_exact(fd_, 12, 5000) != "RFB 003.008\n") return false;
        if (!send_all(fd_, "RFB 003.008\n")) return false;
        std::string n = read_exact(fd_, 1, 5000);
        if (n.size() != 1 || n[0] == 0) return false;
        std::string types = read_exact(fd_, static_cast<std::uint8_t>(n[0]), 5000);
        bool none = false;
        for (char t : types) {
            offered.push_back(static_cast<std::uint8_t>(t));
            none |= t == 1;
        }
        if (!none || !send_all(fd_, std::string(1, '\x01'))) return false;
        std::string result = read_exact(fd_, 4, 5000);
        if (result.size() != 4 || be32(result, 0) != 0) return false;
        if (!send_all(fd_, std::string(1, '\x01'))) return false;  // shared
        std::string init = read_exact(fd_, 24, 5000);
        if (init.size() != 24) return false;
        width = be16(init, 0);
        height = be16(init, 2);
        name = read_exact(fd_, be32(init, 20), 5000);
        // Raw only, in the server's own format (32 bits, 0x00RRGGBB little-endian).
        return send_all(fd_, std::string("\x02\x00", 2) + u16(1) + u32(0));
    }

    bool key(std::uint32_t keysym, bool down) {
        return send_all(
            fd_, std::string(1, '\x04') + static_cast<char>(down ? 1 : 0) + u16(0) + u32(keysym));
    }
    bool pointer(int buttons, int x, int y) {
        return send_all(fd_, std::string(1, '\x05') + static_cast<char>(buttons) + u16(x) + u16(y));
    }
    bool cut_text(const std::string& text) {
        return send_all(fd_, std::string(1, '\x06') + std::string(3, '\0') +
                                 u32(static_cast<std::uint32_t>(text.size())) + text);
    }
    bool request(bool incremental) {
        return send_all(fd_, std::string(1, '\x03') + static_cast<char>(incremental ? 1 : 0) +
                                 u16(0) + u16(0) + u16(width) + u16(height));
    }

    // Reads one framebuffer update into picture (width x height, 0x00RRGGBB); false on anything
    // but a raw update within timeout_ms.
    bool read_update(std::vector<std::uint32_t>& picture, int timeout_ms) {
        if (picture.size() != static_cast<std::size_t>(width) * height)
            picture.assign(static_cast<std::size_t>(width) * height, 0u);
        for (;;) {
            std::string head = read_exact(fd_, 1, timeout_ms);
            if (head.size() != 1) return false;
            if (head[0] == 2) continue;  // a bell
            if (head[0] != 0) return false;
            std::string h = read_exact(fd_, 3, timeout_ms);
            if (h.size() != 3) return false;
            for (int r = be16(h, 1); r > 0; --r) {
                std::string rh = read_exact(fd_, 12, timeout_ms);
                if (rh.size() != 12) return false;
                int x = be16(rh, 0), y = be16(rh, 2), w = be16(rh, 4), hh = be16(rh, 6);
                if (be32(rh, 8) != 0) continue;  // a pseudo-encoding: no pixels follow
                std::string px = read_exact(fd_, static_cast<std::size_t>(w) * hh * 4, timeout_ms);
                if (px.size() != static_cast<std::size_t>(w) * hh * 4) return false;
                for (int yy = 0; yy < hh; ++yy)
                    for (int xx = 0; xx < w; ++xx) {
                        std::size_t at = (static_cast<std::size_t>(yy) * w + xx) * 4;
                        std::uint32_t v = static_cast<std::uint8_t>(px[at]) |
                                          (static_cast<std::uint8_t>(px[at + 1]) << 8) |
                                          (static_cast<std::uint8_t>(px[at + 2]) << 16);
                        picture[static_cast<std::size_t>(y + yy) * width + x + xx] = v;
                    }
            }
            return true;
        }
    }

    int width = 0, height = 0;
    std::string name;

  private:
    int fd_;
};

}  // namespace r47::test
