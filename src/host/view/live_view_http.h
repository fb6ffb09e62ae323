// The browser page of the live view: a small HTTP server that serves our page, the noVNC files
// it is built on, the terminal's name and link state as JSON, and the page's WebSocket to the
// picture. It never blocks: the view's thread polls its descriptors with everything else, every
// connection is non-blocking, has a deadline and a size limit, only a fixed set of files can be
// asked for, and only by a Host the view answers to (the machine's name or an address).
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/fd.h"

namespace r47::host {

class LiveViewHttp {
  public:
    // What /status.json says, asked for at each request.
    using Status = std::function<std::string()>;
    // Takes a connection that has become a WebSocket (its 101 sent), with what the browser sent
    // after its request. The connection is the taker's from then on, to keep or to close.
    using WebSocketTaker = std::function<void(Fd fd, const std::string& rest)>;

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

    // WebSockets to /websockify from the page's own origin go to taker; without one, none.
    void take_websockets(WebSocketTaker taker) { websockets_ = std::move(taker); }
    // The machine's name as the Host rule knows it (the host name by default).
    void set_host_name(std::string name) { host_name_ = std::move(name); }

    static constexpr int max_connections = 32;
    static constexpr std::size_t max_request = 8192;
    static constexpr int deadline_ms = 10000;

  private:
    struct Connection {
        Fd fd;
        std::string in;
        std::string out;
        std::size_t sent = 0;
        std::int64_t deadline_ms = 0;
        bool answered = false;
    };
    void accept_new();
    void read_request(Connection& c);
    void write_response(Connection& c);
    bool host_served(const std::string& host) const;
    void report_refused(const std::string& why);

    std::string novnc_dir_;
    Status status_;
    WebSocketTaker websockets_;
    std::map<std::string, std::string> library_;  // noVNC's files by their names, read at start
    std::string host_name_;
    Fd listen_fd_;
    int port_ = 0;
    std::vector<Connection> connections_;
    std::int64_t last_refusal_ms_ = -1000;
};

}  // namespace r47::host
