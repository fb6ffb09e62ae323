// The browser page of the live view: a small HTTP server that serves our page, the noVNC files
// it is built on, and the terminal's name and link state as JSON. It never blocks: the view's
// thread polls its descriptors with everything else, every connection is non-blocking, has a
// deadline and a size limit, and only a fixed set of files can be asked for.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace r47::host {

class LiveViewHttp {
  public:
    // What /status.json says, asked for at each request.
    using Status = std::function<std::string()>;

    LiveViewHttp(std::string novnc_dir, Status status);
    ~LiveViewHttp();
    LiveViewHttp(const LiveViewHttp&) = delete;
    LiveViewHttp& operator=(const LiveViewHttp&) = delete;

    // Listens on the IPv4 address:port (port 0: any free port); false with the reason in error.
    bool listen(const std::string& address, int port, std::string& error);
    int port() const { return port_; }

    // The descriptors to poll, appended to fds, and the longest the poll may wait (-1: forever).
    void add_poll_fds(std::vector<pollfd>& fds) const;
    int poll_timeout_ms() const;
    // After the poll: serve what is ready; fds holds what add_poll_fds gave, with revents.
    void serve(const pollfd* fds, std::size_t count);

    // The response to one request line's method and target, for the tests.
    std::string respond(const std::string& method, const std::string& target) const;

    static constexpr int max_connections = 32;
    static constexpr std::size_t max_request = 8192;
    static constexpr int deadline_ms = 10000;

  private:
    struct Connection {
        int fd = -1;
        std::string in;
        std::string out;
        std::size_t sent = 0;
        std::int64_t deadline_ms = 0;
        bool answered = false;
    };
    void accept_new();
    void read_request(Connection& c);
    void write_response(Connection& c);

    std::string novnc_dir_;
    Status status_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::vector<Connection> connections_;
};

}  // namespace r47::host
