#include "host/view/live_view_bridge.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "host/view/live_view_websocket.h"

namespace r47::host {

struct LiveViewBridge::Link {
    Fd ws, server;
    WebSocketReader reader;
    std::string to_server;   // unwrapped, not yet written to the server's end
    std::string to_browser;  // framed, not yet written to the browser
    std::size_t to_browser_sent = 0;
    bool closing = false;  // the last frame is queued: flush it, then end
};

namespace {

using Link = LiveViewBridge::Link;

// Writes what it can of out from at; false on an error that ends the connection.
bool write_some(int fd, const std::string& out, std::size_t& at) {
    while (at < out.size()) {
        ssize_t n = send(fd, out.data() + at, out.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            at += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

// The browser's bytes: unwrapped towards the server. False: the connection ends.
bool from_browser(Link& l) {
    std::uint8_t buf[16384];
    for (;;) {
        if (l.to_server.size() >= LiveViewBridge::max_buffered || l.closing) return true;
        ssize_t n = recv(l.ws.get(), buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) return false;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        std::string reply;
        auto result = l.reader.feed(buf, static_cast<std::size_t>(n), l.to_server, reply);
        l.to_browser += reply;
        if (result != WebSocketReader::Result::more) {
            l.closing = true;
            return true;
        }
    }
}

// The server's bytes: framed towards the browser. False: the connection ends.
bool from_server(Link& l) {
    char buf[65536];
    for (;;) {
        if (l.to_browser.size() - l.to_browser_sent >= LiveViewBridge::max_buffered || l.closing)
            return true;
        ssize_t n = recv(l.server.get(), buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) {
            // The server let the viewer go: say so to the browser, then end.
            l.to_browser += websocket_close_frame(1000);
            l.closing = true;
            return true;
        }
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (l.to_browser_sent > 0) {
            l.to_browser.erase(0, l.to_browser_sent);
            l.to_browser_sent = 0;
        }
        websocket_binary_frame(buf, static_cast<std::size_t>(n), l.to_browser);
    }
}

}  // namespace

LiveViewBridge::LiveViewBridge() : wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void LiveViewBridge::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_.joinable() || stopping_ || !wake_fd_) return;
    thread_ = std::thread([this] { run(); });
}

LiveViewBridge::~LiveViewBridge() {
    stop();
}

void LiveViewBridge::add(Fd websocket, Fd server_end, std::string rest) {
    auto l = std::make_unique<Link>();
    l->ws = std::move(websocket);
    l->server = std::move(server_end);
    std::string reply;
    if (!rest.empty() &&
        l->reader.feed(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size(),
                       l->to_server, reply) != WebSocketReader::Result::more)
        l->closing = true;
    l->to_browser += reply;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        incoming_.push_back(std::move(l));
    }
    std::uint64_t one = 1;
    ssize_t n = write(wake_fd_.get(), &one, sizeof one);
    (void)n;
}

void LiveViewBridge::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    std::uint64_t one = 1;
    ssize_t n = write(wake_fd_.get(), &one, sizeof one);
    (void)n;
    if (thread_.joinable()) thread_.join();
    incoming_.clear();
}

void LiveViewBridge::run() {
    std::vector<std::unique_ptr<Link>> links;
    std::vector<pollfd> fds;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) break;
            for (auto& l : incoming_) links.push_back(std::move(l));
            incoming_.clear();
        }
        // Write first what waits, then drop the links that have ended.
        for (auto& l : links) {
            bool ok = write_some(l->ws.get(), l->to_browser, l->to_browser_sent);
            std::size_t at = 0;
            ok = ok && write_some(l->server.get(), l->to_server, at);
            l->to_server.erase(0, at);
            if (!ok || (l->closing && l->to_browser_sent == l->to_browser.size())) l.reset();
        }
        std::erase_if(links, [](const auto& l) { return !l; });
        fds.assign(1, pollfd{wake_fd_.get(), POLLIN, 0});
        for (auto& l : links) {
            short ws_events = 0, server_events = 0;
            if (!l->closing && l->to_server.size() < max_buffered) ws_events |= POLLIN;
            if (l->to_browser_sent < l->to_browser.size()) ws_events |= POLLOUT;
            if (!l->closing && l->to_browser.size() - l->to_browser_sent < max_buffered)
                server_events |= POLLIN;
            if (!l->to_server.empty()) server_events |= POLLOUT;
            // A side with nothing to wait for is left out: a hang-up is reported whatever is
            // asked, and would wake the thread again and again until the other side drains.
            fds.push_back({ws_events != 0 ? l->ws.get() : -1, ws_events, 0});
            fds.push_back({server_events != 0 ? l->server.get() : -1, server_events, 0});
        }
        int n = poll(fds.data(), fds.size(), -1);
        if (n < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            std::uint64_t count = 0;
            ssize_t got = read(wake_fd_.get(), &count, sizeof count);
            (void)got;
        }
        for (std::size_t i = 0; i < links.size(); ++i) {
            Link& l = *links[i];
            const pollfd& w = fds[1 + 2 * i];
            const pollfd& s = fds[2 + 2 * i];
            bool ok = true;
            if (w.revents & (POLLIN | POLLHUP | POLLERR)) ok = from_browser(l);
            if (ok && (s.revents & (POLLIN | POLLHUP | POLLERR))) ok = from_server(l);
            if (!ok) links[i].reset();
        }
        std::erase_if(links, [](const auto& l) { return !l; });
    }
    links.clear();
}

}  // namespace r47::host
