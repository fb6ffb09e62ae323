#include "host/linux/live_view.h"

#include <arpa/inet.h>
#include <poll.h>
// The region functions are declared without C linkage; included first, rfb.h's own include
// of them finds them done.
#include <rfb/rfbproto.h>
extern "C" {
#include <rfb/rfbregion.h>
}
#include <rfb/rfb.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "host/linux/host_config.h"
#include "host/linux/live_view_messages.h"
#include "host/linux/live_view_request.h"

namespace r47::host {

namespace {

constexpr const char* novnc_dir = "/usr/share/novnc";

// libvncserver talks about every connection and every encoding on standard error; the view says
// what a technician needs (a viewer came, a viewer left) itself, and nothing per picture.
void quiet(const char*, ...) {}

std::int64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// What one viewer's connection keeps: its address, for the line when it leaves; when it came;
// the second descriptor stop shuts down; and since when a message or the connection's queue
// has stood still.
struct Viewer {
    std::string address;
    std::int64_t since_ms = 0;
    int own_fd = -1;
    std::int64_t partial_since_ms = -1;
    int queued = 0;
    std::int64_t queued_since_ms = 0;
};

r47::host::LiveView* view_of(rfbClientPtr cl) {
    return static_cast<r47::host::LiveView*>(cl->screen->screenData);
}

void viewer_gone_hook(rfbClientPtr cl) {
    view_of(cl)->viewer_gone(cl);
}

rfbNewClientAction viewer_came_hook(rfbClientPtr cl) {
    view_of(cl)->viewer_came(cl);
    return RFB_CLIENT_ACCEPT;
}

void drop_key(rfbBool, rfbKeySym, rfbClientPtr) {}
void drop_pointer(int, int, int, rfbClientPtr) {}
void drop_cut_text(char*, int, rfbClientPtr) {}

std::string json_text(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string peer_address(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    char text[INET_ADDRSTRLEN] = "?";
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 && a.sin_family == AF_INET)
        inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return text;
}

bool starts_as(const char* bytes, std::size_t n, const char* word) {
    return std::memcmp(bytes, word, std::min<std::size_t>(n, std::strlen(word))) == 0;
}

}  // namespace

LiveView::LiveView(const LiveViewConfig& config)
    : config_(config),
      pending_(static_cast<std::size_t>(page_w) * page_h, 0u),
      shown_(pending_.size(), 0u),
      frame_buffer_(pending_.size() * config.scale * config.scale, 0u),
      http_(novnc_dir, [this] { return status_json(); }) {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) std::strcpy(name, "r47clcd");
    host_name_ = name;
    desktop_name_ = "r47clcd on " + host_name_;
}

std::unique_ptr<LiveView> LiveView::open(const LiveViewConfig& config, std::string& error) {
    std::unique_ptr<LiveView> v(new LiveView(config));
    const std::string where = config.address + ":";
    if (!v->http_.listen(config.address, config.http_port, error)) {
        error = "view: cannot listen on " + where + std::to_string(config.http_port) +
                " for the browser page: " + error + "; no live view";
        return nullptr;
    }
    v->wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (v->wake_fd_ < 0) {
        error = std::string("view: ") + std::strerror(errno) + "; no live view";
        return nullptr;
    }

    rfbLog = quiet;
    rfbErr = quiet;
    int argc = 1;
    char program[] = "r47clcd";
    char* argv[] = {program, nullptr};
    const int s = config.scale;
    rfbScreenInfoPtr screen = rfbGetScreen(&argc, argv, page_w * s, page_h * s, 8, 3, 4);
    if (screen == nullptr) {
        error = "view: the VNC server could not be set up; no live view";
        return nullptr;
    }
    v->screen_ = screen;
    screen->screenData = v.get();
    screen->frameBuffer = reinterpret_cast<char*>(v->frame_buffer_.data());
    // The page's pixels are 0x00RRGGBB words; say so, and the library converts for each viewer.
    screen->serverFormat.redShift = 16;
    screen->serverFormat.greenShift = 8;
    screen->serverFormat.blueShift = 0;
    screen->desktopName = v->desktop_name_.c_str();
    screen->alwaysShared = TRUE;  // no viewer can push the others out
    screen->cursor = nullptr;     // nothing of ours is drawn into the picture
    screen->kbdAddEvent = drop_key;
    screen->ptrAddEvent = drop_pointer;
    screen->setXCutText = drop_cut_text;
    screen->newClientHook = viewer_came_hook;
    screen->deferUpdateTime = 0;  // the view sends when a viewer can take it, and at once
    screen->permitFileTransfer = FALSE;
    screen->httpDir = nullptr;
    screen->httpPort = 0;
    screen->http6Port = 0;
    screen->port = config.port;
    screen->ipv6port = 0;  // no socket on every IPv6 address either
    inet_pton(AF_INET, config.address.c_str(), &screen->listenInterface);
    if (!config.password.empty()) {
        v->passwords_.push_back(const_cast<char*>(v->config_.password.c_str()));
        v->passwords_.push_back(nullptr);
        screen->authPasswdData = v->passwords_.data();
        screen->passwordCheck = rfbCheckPasswordByList;
        screen->authPasswdFirstViewOnly = 0;
    }
    errno = 0;
    rfbInitServer(screen);
    int listen_errno = errno;
    if (screen->listenSock == RFB_INVALID_SOCKET) {
        error = "view: cannot listen on " + where + std::to_string(config.port) + ": " +
                (listen_errno != 0 ? std::strerror(listen_errno) : "refused") + "; no live view";
        rfbScreenCleanup(screen);
        v->screen_ = nullptr;
        return nullptr;
    }
    v->port_ = config.port;
    int flags = fcntl(screen->listenSock, F_GETFL);
    fcntl(screen->listenSock, F_SETFL, flags | O_NONBLOCK);
    v->http_.take_websockets(
        [p = v.get()](int fd, const std::string& rest) { return p->take_websocket(fd, rest); });
    v->thread_ = std::thread([p = v.get()] { p->run(); });
    report_to_stderr("view: VNC on " + where + std::to_string(v->port_) +
                     ", browser page on http://" + where + std::to_string(v->http_port()) + "/");
    return v;
}

LiveView::~LiveView() {
    stop();
    if (wake_fd_ >= 0) close(wake_fd_);
}

void LiveView::wake() {
    std::uint64_t one = 1;
    ssize_t n = write(wake_fd_, &one, sizeof one);
    (void)n;
}

void LiveView::pass_done(const PassReport& report) {
    // The browser page asks for the link state; the view thread reads this when it does.
    link_up_.store(report.link_up != 0, std::memory_order_relaxed);
}

void LiveView::page_presented(const PageView& page) {
    if (page.width != page_w || page.height != page_h || page.pixels == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int i = 0; i < page.changed_count; ++i) {
            PageRect r = page.changed[i];
            r.x0 = std::clamp(r.x0, 0, page_w);
            r.x1 = std::clamp(r.x1, r.x0, page_w);
            r.y0 = std::clamp(r.y0, 0, page_h);
            r.y1 = std::clamp(r.y1, r.y0, page_h);
            if (r.x0 == r.x1 || r.y0 == r.y1) continue;
            for (int y = r.y0; y < r.y1; ++y) {
                std::size_t at = static_cast<std::size_t>(y) * page_w + r.x0;
                std::memcpy(pending_.data() + at, page.pixels + at,
                            static_cast<std::size_t>(r.x1 - r.x0) * sizeof(std::uint32_t));
            }
            if (!have_dirty_) {
                dirty_ = r;
                have_dirty_ = true;
            } else {
                dirty_.x0 = std::min(dirty_.x0, r.x0);
                dirty_.y0 = std::min(dirty_.y0, r.y0);
                dirty_.x1 = std::max(dirty_.x1, r.x1);
                dirty_.y1 = std::max(dirty_.y1, r.y1);
            }
        }
    }
    wake();
}

void LiveView::take_page() {
    PageRect r;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!have_dirty_) return;
        r = dirty_;
        have_dirty_ = false;
        for (int y = r.y0; y < r.y1; ++y) {
            std::size_t at = static_cast<std::size_t>(y) * page_w + r.x0;
            std::memcpy(shown_.data() + at, pending_.data() + at,
                        static_cast<std::size_t>(r.x1 - r.x0) * sizeof(std::uint32_t));
        }
    }
    // Viewers' threads read the picture while it is written here. A viewer that caught a
    // rectangle half written gets it again: it is marked changed only after it is written.
    const int s = config_.scale;
    const std::size_t fb_w = static_cast<std::size_t>(page_w) * s;
    for (int y = r.y0; y < r.y1; ++y) {
        const std::uint32_t* src = shown_.data() + static_cast<std::size_t>(y) * page_w;
        for (int k = 0; k < s; ++k) {
            std::uint32_t* dst =
                frame_buffer_.data() + (static_cast<std::size_t>(y) * s + k) * fb_w;
            if (s == 1) {
                std::copy(src + r.x0, src + r.x1, dst + r.x0);
            } else {
                for (int x = r.x0; x < r.x1; ++x) std::fill_n(dst + x * s, s, src[x]);
            }
        }
    }
    rfbMarkRectAsModified(screen_, r.x0 * s, r.y0 * s, r.x1 * s, r.y1 * s);
}

std::string LiveView::status_json() const {
    return "{\"host\":" + json_text(host_name_) + ",\"link\":\"" +
           (link_up_.load(std::memory_order_relaxed) ? "up" : "down") +
           "\",\"vnc_port\":" + std::to_string(port_) +
           ",\"password\":" + (config_.password.empty() ? "false" : "true") + "}";
}

// The library's rfbGetClientIterator leaves out the viewers it has closed but not yet let go;
// this one, which its own event loop uses for that, does not.
extern "C" rfbClientIteratorPtr rfbGetClientIteratorWithClosed(rfbScreenInfoPtr screen);
extern "C" rfbClientPtr rfbClientIteratorHead(rfbClientIteratorPtr iterator);

void LiveView::viewer_came(rfbClientPtr cl) {
    // No viewer may work the terminal: the library itself drops key, pointer and clipboard
    // messages of a view-only client, and the hooks drop anything that got past.
    cl->viewOnly = TRUE;
    auto* v = new Viewer;
    v->address = adopting_;
    v->since_ms = now_ms();
    cl->clientData = v;
    cl->clientGoneHook = viewer_gone_hook;
    ++clients_;
    report_to_stderr("view: viewer " + v->address + " connected");
}

void LiveView::viewer_gone(rfbClientPtr cl) {
    auto* v = static_cast<Viewer*>(cl->clientData);
    if (v == nullptr) return;
    --clients_;
    // The library counts every message it reads; those a view-only client may not act on are
    // dropped before they reach any hook, and said here, once.
    int dropped = rfbStatGetMessageCountRcvd(cl, rfbKeyEvent) +
                  rfbStatGetMessageCountRcvd(cl, rfbPointerEvent) +
                  rfbStatGetMessageCountRcvd(cl, rfbClientCutText);
    std::string line = "view: viewer " + v->address + " left";
    if (dropped > 0)
        line += "; " + std::to_string(dropped) +
                (dropped == 1 ? " input message" : " input messages") +
                " (keys, pointer, clipboard) dropped";
    report_to_stderr(line);
    if (v->own_fd >= 0) {
        std::lock_guard<std::mutex> lock(sockets_mutex_);
        sockets_.erase(v->own_fd);
        close(v->own_fd);
    }
    cl->clientData = nullptr;
    delete v;
}

int LiveView::viewers_in_use() const {
    return clients_ + static_cast<int>(knocking_.size());
}

void LiveView::refuse(const std::string& line) {
    // At most one line a second: a crowd knocking cannot fill the log.
    std::int64_t now = now_ms();
    if (now - last_refusal_ms_ < 1000) return;
    last_refusal_ms_ = now;
    report_to_stderr(line);
}

void LiveView::accept_viewers() {
    for (;;) {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        int fd = accept4(screen_->listenSock, reinterpret_cast<sockaddr*>(&a), &len,
                         SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: the waiting connections stay queued; look again soon
                // rather than at once, which would spin.
                accept_paused_until_ms_ = now_ms() + 250;
                refuse(std::string("view: cannot take a viewer: ") + std::strerror(errno));
            }
            return;
        }
        char text[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        // The library waits on a viewer's socket with select(), which knows only descriptors
        // below FD_SETSIZE.
        if (viewers_in_use() >= max_viewers || fd >= FD_SETSIZE) {
            close(fd);
            refuse(std::string("view: viewer ") + text + " refused: " +
                   std::to_string(max_viewers) + " connections already");
            continue;
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        knocking_.push_back(Pending{fd, text, now_ms(), {}});
    }
}

bool LiveView::serve_pending(Pending& p) {
    char buf[LiveViewHttp::max_request];
    if (!p.in.empty()) return answer_websocket(p);
    ssize_t n = recv(p.fd, buf, 4, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        close(p.fd);
        return false;
    }
    if (n <= 0) return true;
    std::size_t got = static_cast<std::size_t>(n);
    if (starts_as(buf, got, "RFB ")) {
        // A viewer that gives its version before ours: the library reads it as it comes.
        if (got < 4) return true;
        adopt(p.fd, p.address);
        return false;
    }
    if (!starts_as(buf, got, "GET ")) {
        close(p.fd);  // neither a viewer nor a browser
        return false;
    }
    return answer_websocket(p);
}

bool LiveView::answer_websocket(Pending& p) {
    char buf[2048];
    for (;;) {
        if (p.in.size() > LiveViewHttp::max_request) break;
        ssize_t n = recv(p.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            p.in.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            close(p.fd);
            return false;
        }
        break;
    }
    HttpRequest request;
    std::size_t head = 0;
    HeadRead read = read_request_head(p.in, LiveViewHttp::max_request, request, head);
    if (read == HeadRead::incomplete) return true;
    std::string response, why;
    std::string status = read == HeadRead::bad
                             ? "400 Bad Request"
                             : websocket_answer(request,
                                                WebSocketRule{host_name_, http_.port()},
                                                response, why);
    if (status.rfind("101", 0) != 0) {
        if (!why.empty()) refuse("view: a WebSocket from " + p.address + " refused: " + why);
        std::string r = "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        ssize_t sent = send(p.fd, r.data(), r.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        (void)sent;
        close(p.fd);
        return false;
    }
    std::string rest = p.in.substr(head);
    ssize_t sent = send(p.fd, response.data(), response.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // The pending slot is given up first: the WebSocket takes one of its own.
    int fd = p.fd;
    p.fd = -1;
    if (sent != static_cast<ssize_t>(response.size()))
        close(fd);
    else
        take_websocket(fd, rest);
    return false;
}

bool LiveView::take_websocket(int fd, const std::string& rest) {
    std::string address = peer_address(fd);
    // Called from a pending slot (already given up) or from the page's server.
    if (viewers_in_use() >= max_viewers) {
        refuse("view: viewer " + address + " refused: " + std::to_string(max_viewers) +
               " connections already");
        return false;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (adopt(pair[0], address) == nullptr) {
        close(pair[1]);
        return false;
    }
    bridge_.add(fd, pair[1], rest);
    return true;
}

rfbClientPtr LiveView::adopt(int fd, const std::string& address) {
    // The library, given a new socket, waits up to 100 ms for a WebSocket's first bytes, and
    // spins for ever when one to three of them come in that time. So it is given its client on
    // a socket pair that already shows "RFB " (which it takes for a VNC viewer at once), and the
    // viewer's connection is then put under the same descriptor; the version the library sent
    // meanwhile goes on to the viewer.
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
        close(fd);
        return nullptr;
    }
    if (pair[0] >= FD_SETSIZE || pair[1] >= FD_SETSIZE ||
        send(pair[1], "RFB ", 4, MSG_NOSIGNAL) != 4) {
        close(pair[0]);
        close(pair[1]);
        close(fd);
        return nullptr;
    }
    adopting_ = address;
    rfbClientPtr cl = rfbNewClient(screen_, pair[0]);
    if (cl == nullptr) {
        close(pair[1]);
        close(fd);
        return nullptr;
    }
    char hello[64];
    ssize_t n = recv(pair[1], hello, sizeof hello, MSG_DONTWAIT);
    close(pair[1]);
    if (dup3(fd, cl->sock, O_CLOEXEC) < 0) {
        close(fd);
        rfbCloseClient(cl);
        return nullptr;
    }
    close(fd);
    if (n > 0) {
        ssize_t sent = send(cl->sock, hello, static_cast<std::size_t>(n), MSG_NOSIGNAL);
        (void)sent;
    }
    auto* v = static_cast<Viewer*>(cl->clientData);
    if (v != nullptr) {
        v->own_fd = fcntl(cl->sock, F_DUPFD_CLOEXEC, 0);
        if (v->own_fd >= 0) {
            std::lock_guard<std::mutex> lock(sockets_mutex_);
            sockets_.insert(v->own_fd);
        }
    }
    return cl;
}

namespace {

ViewerStage stage_of(rfbClientPtr cl, bool& known) {
    known = true;
    switch (cl->state) {
    case rfbClientRec::RFB_PROTOCOL_VERSION: return ViewerStage::version;
    case rfbClientRec::RFB_SECURITY_TYPE: return ViewerStage::security_type;
    case rfbClientRec::RFB_AUTHENTICATION: return ViewerStage::authentication;
    case rfbClientRec::RFB_INITIALISATION: return ViewerStage::client_init;
    case rfbClientRec::RFB_NORMAL: return ViewerStage::normal;
    default: known = false; return ViewerStage::normal;
    }
}

}  // namespace

void LiveView::serve_viewer(rfbClientPtr cl) {
    auto* v = static_cast<Viewer*>(cl->clientData);
    // A few messages at a time, so that one viewer's stream cannot keep the others waiting.
    for (int k = 0; k < 16 && cl->sock != RFB_INVALID_SOCKET; ++k) {
        if (cl->state == rfbClientRec::RFB_INITIALISATION_SHARED) {
            rfbProcessClientMessage(cl);  // reads nothing
            continue;
        }
        std::uint8_t head[8];
        ssize_t n = recv(cl->sock, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            rfbCloseClient(cl);  // gone
            return;
        }
        if (n < 0) return;
        int available = 0;
        if (ioctl(cl->sock, FIONREAD, &available) != 0) available = static_cast<int>(n);
        bool known = false;
        ViewerStage stage = stage_of(cl, known);
        MessageSize m = next_message_size(stage, head, static_cast<std::size_t>(n));
        if (!known || m.kind == MessageSize::refused) {
            rfbCloseClient(cl);
            return;
        }
        // Only the first bytes were looked at: the message is whole when all it needs is there.
        if (m.size == 0 || static_cast<std::size_t>(available) < m.size) {
            if (v != nullptr && v->partial_since_ms < 0) v->partial_since_ms = now_ms();
            return;
        }
        if (v != nullptr) v->partial_since_ms = -1;
        rfbProcessClientMessage(cl);
    }
}

bool LiveView::send_pictures(std::int64_t now) {
    bool waiting = false;
    rfbClientIteratorPtr it = rfbGetClientIterator(screen_);
    while (rfbClientPtr cl = rfbClientIteratorNext(it)) {
        auto* v = static_cast<Viewer*>(cl->clientData);
        if (v == nullptr || cl->state != rfbClientRec::RFB_NORMAL) continue;
        bool wants = FB_UPDATE_PENDING(cl) && !sraRgnEmpty(cl->requestedRegion);
        int queued = 0;
        if (ioctl(cl->sock, SIOCOUTQ, &queued) != 0) queued = 0;
        if (queued > 0) {
            // The last picture is still on its way: the next waits, and gathers what changes
            // meanwhile. A connection that takes nothing for long is let go.
            if (queued != v->queued) {
                v->queued = queued;
                v->queued_since_ms = now;
            } else if (now - v->queued_since_ms > stalled_ms) {
                rfbCloseClient(cl);
                continue;
            }
            waiting |= wants;
            continue;
        }
        v->queued = 0;
        if (wants) rfbUpdateClient(cl);
    }
    rfbReleaseClientIterator(it);
    return waiting;
}

void LiveView::reap() {
    rfbClientIteratorPtr it = rfbGetClientIteratorWithClosed(screen_);
    rfbClientPtr cl = rfbClientIteratorHead(it);
    while (cl != nullptr) {
        rfbClientPtr next = rfbClientIteratorNext(it);
        if (cl->sock == RFB_INVALID_SOCKET) rfbClientConnectionGone(cl);
        cl = next;
    }
    rfbReleaseClientIterator(it);
}

void LiveView::end_overdue(std::int64_t now) {
    for (Pending& p : knocking_) {
        if (p.in.empty() && now - p.since_ms >= first_words_ms) {
            // Silent so far: a VNC viewer waiting for the server to speak first.
            char b;
            ssize_t n = recv(p.fd, &b, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                adopt(p.fd, p.address);
                p.fd = -1;
                continue;
            }
        }
        if (now - p.since_ms >= request_ms) {
            close(p.fd);
            p.fd = -1;
        }
    }
    std::erase_if(knocking_, [](const Pending& p) { return p.fd < 0; });
    rfbClientIteratorPtr it = rfbGetClientIterator(screen_);
    while (rfbClientPtr cl = rfbClientIteratorNext(it)) {
        auto* v = static_cast<Viewer*>(cl->clientData);
        if (v == nullptr) continue;
        bool late_handshake =
            cl->state != rfbClientRec::RFB_NORMAL && now - v->since_ms > handshake_ms;
        bool late_message = v->partial_since_ms >= 0 && now - v->partial_since_ms > message_ms;
        if (late_handshake || late_message) rfbCloseClient(cl);
    }
    rfbReleaseClientIterator(it);
}

int LiveView::next_deadline_ms(std::int64_t now, bool waiting_on_queue) {
    std::int64_t next = -1;
    auto at = [&](std::int64_t when) {
        std::int64_t in = std::max<std::int64_t>(0, when - now);
        if (next < 0 || in < next) next = in;
    };
    int http = http_.poll_timeout_ms();
    if (http >= 0) at(now + http);
    for (const Pending& p : knocking_) at(p.since_ms + (p.in.empty() ? first_words_ms : request_ms));
    if (clients_ > 0) at(now + 1000);  // handshakes, half messages and stalled queues
    if (waiting_on_queue) at(now + 10);
    if (accept_paused_until_ms_ > now) at(accept_paused_until_ms_);
    return static_cast<int>(next);
}

void LiveView::run() {
    std::vector<pollfd> fds;
    std::vector<rfbClientPtr> polled;
    bool waiting_on_queue = false;
    while (!stopping_.load()) {
        std::int64_t now = now_ms();
        fds.clear();
        fds.push_back({wake_fd_, POLLIN, 0});
        std::size_t http_at = fds.size();
        http_.add_poll_fds(fds);
        std::size_t http_count = fds.size() - http_at;
        std::size_t listen_at = fds.size();
        fds.push_back({now >= accept_paused_until_ms_ ? screen_->listenSock : -1, POLLIN, 0});
        std::size_t knocking_at = fds.size();
        for (const Pending& p : knocking_) fds.push_back({p.fd, POLLIN, 0});
        std::size_t knocking_count = knocking_.size();
        std::size_t clients_at = fds.size();
        polled.clear();
        rfbClientIteratorPtr it = rfbGetClientIterator(screen_);
        while (rfbClientPtr cl = rfbClientIteratorNext(it)) {
            fds.push_back({cl->sock, POLLIN, 0});
            polled.push_back(cl);
        }
        rfbReleaseClientIterator(it);

        int n = poll(fds.data(), fds.size(), next_deadline_ms(now, waiting_on_queue));
        if (n < 0 && errno != EINTR) {
            report_to_stderr(std::string("view: stopped: ") + std::strerror(errno));
            break;
        }
        if (n < 0) continue;
        if (fds[0].revents & POLLIN) {
            std::uint64_t count = 0;
            ssize_t got = read(wake_fd_, &count, sizeof count);
            (void)got;
        }
        if (stopping_.load()) break;
        take_page();
        http_.serve(fds.data() + http_at, http_count);
        for (std::size_t i = 0; i < polled.size(); ++i) {
            rfbClientPtr cl = polled[i];
            if (fds[clients_at + i].revents != 0 && cl->sock == fds[clients_at + i].fd)
                serve_viewer(cl);
        }
        for (std::size_t i = 0; i < knocking_count && i < knocking_.size(); ++i) {
            Pending& p = knocking_[i];
            if (fds[knocking_at + i].revents != 0 && p.fd == fds[knocking_at + i].fd &&
                !serve_pending(p))
                p.fd = -1;
        }
        std::erase_if(knocking_, [](const Pending& p) { return p.fd < 0; });
        if (fds[listen_at].revents & POLLIN) accept_viewers();
        now = now_ms();
        end_overdue(now);
        waiting_on_queue = send_pictures(now);
        reap();
    }
    // The end: every viewer let go (one line each), then the sockets.
    for (Pending& p : knocking_) close(p.fd);
    knocking_.clear();
    reap();
    rfbShutdownServer(screen_, TRUE);
}

void LiveView::stop() {
    if (stopped_) return;
    stopped_ = true;
    stopping_.store(true);
    {
        // A write to a viewer that stopped reading may hold the view's thread for a while; the
        // terminal's end does not wait for that: the connections are shut down under it.
        std::lock_guard<std::mutex> lock(sockets_mutex_);
        for (int fd : sockets_) shutdown(fd, SHUT_RDWR);
    }
    if (thread_.joinable()) {
        wake();
        thread_.join();
    }
    bridge_.stop();
    if (screen_ != nullptr) {
        rfbScreenCleanup(screen_);
        screen_ = nullptr;
    }
}

}  // namespace r47::host
