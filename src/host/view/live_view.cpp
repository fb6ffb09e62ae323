#include "host/view/live_view.h"

#include <arpa/inet.h>
#include <poll.h>
// The region functions are declared without C linkage; included first, rfb.h's own include
// of them finds them done.
#include <rfb/rfbproto.h>
extern "C" {
#include <rfb/rfbregion.h>
}
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <rfb/rfb.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "host/json_string.h"
#include "host/view/live_view_messages.h"
#include "host/view/live_view_request.h"
#include "host/watch/child.h"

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
// and since when a message or the connection's queue has stood still.
struct Viewer {
    std::string address;
    std::int64_t since_ms = 0;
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
      frame_buffer_(static_cast<std::size_t>(page_w) * page_h * config.scale * config.scale, 0u),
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
    v->screen_.reset(screen);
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
        v->screen_.reset();
        return nullptr;
    }
    v->port_ = config.port;
    int flags = fcntl(screen->listenSock, F_GETFL);
    fcntl(screen->listenSock, F_SETFL, flags | O_NONBLOCK);
    v->http_.take_websockets(
        [p = v.get()](Fd fd, const std::string& rest) { p->take_websocket(std::move(fd), rest); });
    // noVNC is a package of its own (and a large one): without its files the page cannot show
    // the picture, and the start line says so once.
    const bool novnc = access((std::string(novnc_dir) + "/core/rfb.js").c_str(), R_OK) == 0;
    watch::child_report(
        Priority::info,
        "view: VNC on " + where + std::to_string(v->port_) +
            (novnc ? ", browser page on http://" + where + std::to_string(v->http_port()) + "/"
                   : std::string("; the browser page is off: noVNC's files are not in ") +
                         novnc_dir + " (apt install --no-install-recommends novnc)"));
    return v;
}

void LiveView::ScreenCleanup::operator()(rfbScreenInfoPtr screen) const {
    rfbScreenCleanup(screen);
}

LiveView::~LiveView() {
    stop();
    screen_.reset();
}

void LiveView::report(const PassReport& r, std::uint32_t) {
    link_up_ = r.link_up != 0;  // what the browser page says of the controller's link
}

void LiveView::page(const PageView& page) {
    if (page.width != page_w || page.height != page_h || page.pixels == nullptr) return;
    const int s = config_.scale;
    const std::size_t fb_w = static_cast<std::size_t>(page_w) * s;
    for (int i = 0; i < page.changed_count; ++i) {
        PageRect r = page.changed[i];
        r.x0 = std::clamp(r.x0, 0, page_w);
        r.x1 = std::clamp(r.x1, r.x0, page_w);
        r.y0 = std::clamp(r.y0, 0, page_h);
        r.y1 = std::clamp(r.y1, r.y0, page_h);
        if (r.x0 == r.x1 || r.y0 == r.y1) continue;
        for (int y = r.y0; y < r.y1; ++y) {
            const std::uint32_t* src = page.pixels + static_cast<std::size_t>(y) * page_w;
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
        rfbMarkRectAsModified(screen_.get(), r.x0 * s, r.y0 * s, r.x1 * s, r.y1 * s);
    }
    // The viewers that can take a picture get it now, not at the next wake-up.
    waiting_on_queue_ = send_pictures(now_ms());
}

std::string LiveView::status_json() const {
    return "{\"host\":" + json_string(host_name_) + ",\"link\":\"" + (link_up_ ? "up" : "down") +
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
    watch::child_report(Priority::info, "view: viewer " + v->address + " connected");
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
    watch::child_report(Priority::info, line);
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
    watch::child_report(Priority::warning, line);
}

void LiveView::accept_viewers() {
    for (;;) {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        Fd fd(accept4(screen_->listenSock, reinterpret_cast<sockaddr*>(&a), &len,
                      SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd) {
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
        if (viewers_in_use() >= max_viewers || fd.get() >= FD_SETSIZE) {
            fd.reset();
            refuse(std::string("view: viewer ") + text +
                   " refused: " + std::to_string(max_viewers) + " connections already");
            continue;
        }
        int one = 1;
        setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        knocking_.push_back(Pending{std::move(fd), text, now_ms(), {}});
    }
}

bool LiveView::serve_pending(Pending& p) {
    char buf[LiveViewHttp::max_request];
    if (!p.in.empty()) return answer_websocket(p);
    ssize_t n = recv(p.fd.get(), buf, 4, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        return false;
    if (n <= 0) return true;
    std::size_t got = static_cast<std::size_t>(n);
    p.undecided = false;
    if (starts_as(buf, got, "RFB ")) {
        // A viewer that gives its version before ours: the library reads it as it comes.
        if (got < 4) {
            p.undecided = true;
            return true;
        }
        adopt(std::move(p.fd), p.address);
        return false;
    }
    if (!starts_as(buf, got, "GET ")) return false;  // neither a viewer nor a browser
    return answer_websocket(p);
}

bool LiveView::answer_websocket(Pending& p) {
    char buf[2048];
    for (;;) {
        if (p.in.size() > LiveViewHttp::max_request) break;
        ssize_t n = recv(p.fd.get(), buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            p.in.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        break;
    }
    HttpRequest request;
    std::size_t head = 0;
    HeadRead read = read_request_head(p.in, LiveViewHttp::max_request, request, head);
    if (read == HeadRead::incomplete) return true;
    std::string response, why;
    std::string status =
        read == HeadRead::bad
            ? "400 Bad Request"
            : websocket_answer(request, WebSocketRule{host_name_, http_.port()}, response, why);
    if (status.rfind("101", 0) != 0) {
        if (!why.empty()) refuse("view: a WebSocket from " + p.address + " refused: " + why);
        std::string r = "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        ssize_t sent = send(p.fd.get(), r.data(), r.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        (void)sent;
        return false;
    }
    std::string rest = p.in.substr(head);
    ssize_t sent = send(p.fd.get(), response.data(), response.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // The pending slot is given up first: the WebSocket takes one of its own.
    Fd fd = std::move(p.fd);
    if (sent == static_cast<ssize_t>(response.size())) take_websocket(std::move(fd), rest);
    return false;
}

void LiveView::take_websocket(Fd fd, const std::string& rest) {
    std::string address = peer_address(fd.get());
    // Called from a pending slot (already given up) or from the page's server.
    if (viewers_in_use() >= max_viewers) {
        refuse("view: viewer " + address + " refused: " + std::to_string(max_viewers) +
               " connections already");
        return;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) return;
    Fd server_side(pair[0]), bridge_side(pair[1]);
    int one = 1;
    setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (adopt(std::move(server_side), address) == nullptr) return;
    bridge_.add(std::move(fd), std::move(bridge_side), rest);
}

rfbClientPtr LiveView::adopt(Fd fd, const std::string& address) {
    // The library, given a new socket, waits up to 100 ms for a WebSocket's first bytes, and
    // spins for ever when one to three of them come in that time. So it is given its client on
    // a socket pair that already shows "RFB " (which it takes for a VNC viewer at once), and the
    // viewer's connection is then put under the same descriptor; the version the library sent
    // meanwhile goes on to the viewer.
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
        return nullptr;
    Fd library_side(pair[0]), ours(pair[1]);
    if (library_side.get() >= FD_SETSIZE || ours.get() >= FD_SETSIZE ||
        send(ours.get(), "RFB ", 4, MSG_NOSIGNAL) != 4)
        return nullptr;
    adopting_ = address;
    // The library's from here on: it closes the client's socket when it lets the client go.
    rfbClientPtr cl = rfbNewClient(screen_.get(), library_side.release());
    if (cl == nullptr) return nullptr;
    char hello[64];
    ssize_t n = recv(ours.get(), hello, sizeof hello, MSG_DONTWAIT);
    ours.reset();
    if (dup3(fd.get(), cl->sock, O_CLOEXEC) < 0) {
        fd.reset();
        rfbCloseClient(cl);
        return nullptr;
    }
    fd.reset();
    if (n > 0) {
        ssize_t sent = send(cl->sock, hello, static_cast<std::size_t>(n), MSG_NOSIGNAL);
        (void)sent;
    }
    return cl;
}

namespace {

ViewerStage stage_of(rfbClientPtr cl, bool& known) {
    known = true;
    switch (cl->state) {
        case rfbClientRec::RFB_PROTOCOL_VERSION:
            return ViewerStage::version;
        case rfbClientRec::RFB_SECURITY_TYPE:
            return ViewerStage::security_type;
        case rfbClientRec::RFB_AUTHENTICATION:
            return ViewerStage::authentication;
        case rfbClientRec::RFB_INITIALISATION:
            return ViewerStage::client_init;
        case rfbClientRec::RFB_NORMAL:
            return ViewerStage::normal;
        default:
            known = false;
            return ViewerStage::normal;
    }
}

}  // namespace

HandOver hand_over_messages(rfbClientPtr cl, int max_messages) {
    for (int k = 0; k < max_messages && cl->sock != RFB_INVALID_SOCKET; ++k) {
        if (cl->state == rfbClientRec::RFB_INITIALISATION_SHARED) {
            rfbProcessClientMessage(cl);  // reads nothing
            continue;
        }
        std::uint8_t head[8];
        ssize_t n = recv(cl->sock, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            rfbCloseClient(cl);  // gone
            return HandOver::closed;
        }
        if (n < 0) return HandOver::waiting;
        int available = 0;
        if (ioctl(cl->sock, FIONREAD, &available) != 0) available = static_cast<int>(n);
        bool known = false;
        ViewerStage stage = stage_of(cl, known);
        MessageSize m = next_message_size(stage, head, static_cast<std::size_t>(n));
        if (!known || m.kind == MessageSize::refused) {
            rfbCloseClient(cl);
            return HandOver::closed;
        }
        // Only the first bytes were looked at: the message is whole when all it needs is there.
        if (m.size == 0 || static_cast<std::size_t>(available) < m.size) return HandOver::partial;
        rfbProcessClientMessage(cl);
    }
    return cl->sock == RFB_INVALID_SOCKET ? HandOver::closed : HandOver::waiting;
}

void LiveView::serve_viewer(rfbClientPtr cl) {
    auto* v = static_cast<Viewer*>(cl->clientData);
    // A few messages at a time, so that one viewer's stream cannot keep the others waiting.
    HandOver h = hand_over_messages(cl, 16);
    if (v == nullptr) return;
    if (h != HandOver::partial)
        v->partial_since_ms = -1;
    else if (v->partial_since_ms < 0)
        v->partial_since_ms = now_ms();
}

bool LiveView::send_pictures(std::int64_t now) {
    bool waiting = false;
    rfbClientIteratorPtr it = rfbGetClientIterator(screen_.get());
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
    rfbClientIteratorPtr it = rfbGetClientIteratorWithClosed(screen_.get());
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
            ssize_t n = recv(p.fd.get(), &b, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                adopt(std::move(p.fd), p.address);
                continue;
            }
        }
        if (now - p.since_ms >= request_ms) p.fd.reset();
    }
    std::erase_if(knocking_, [](const Pending& p) { return !p.fd; });
    rfbClientIteratorPtr it = rfbGetClientIterator(screen_.get());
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
    for (const Pending& p : knocking_) {
        // Until it speaks, or its first words ran out; then until its request's deadline.
        bool silent = p.in.empty() && !p.undecided && now - p.since_ms < first_words_ms;
        at(p.since_ms + (silent ? first_words_ms : request_ms));
    }
    if (clients_ > 0) at(now + 1000);  // handshakes, half messages and stalled queues
    if (waiting_on_queue) at(now + 10);
    if (rechecking_) at(now + recheck_ms);
    if (accept_paused_until_ms_ > now) at(accept_paused_until_ms_);
    return static_cast<int>(next);
}

void LiveView::poll_fds(std::vector<pollfd>& fds) {
    // The bridge's thread starts here, inside the loop: after the process was locked down, so
    // that it runs under the same system call filter.
    bridge_.start();
    std::int64_t now = now_ms();
    // polled() gets only these entries: the places are counted from the first.
    const std::size_t base = fds.size();
    http_at_ = 0;
    http_.add_poll_fds(fds);
    http_count_ = fds.size() - base;
    listen_at_ = fds.size() - base;
    fds.push_back(
        {now >= accept_paused_until_ms_ && !stopped_ ? screen_->listenSock : -1, POLLIN, 0});
    knocking_at_ = fds.size() - base;
    // A connection that holds the start of something, not yet the whole, reads as ready until
    // the rest comes: it is looked at again on a short timer instead, not polled.
    rechecking_ = false;
    for (const Pending& p : knocking_) {
        fds.push_back({p.undecided ? -1 : p.fd.get(), POLLIN, 0});
        rechecking_ |= p.undecided;
    }
    knocking_count_ = knocking_.size();
    viewers_at_ = fds.size() - base;
    polled_.clear();
    rfbClientIteratorPtr it = rfbGetClientIterator(screen_.get());
    while (rfbClientPtr cl = rfbClientIteratorNext(it)) {
        auto* v = static_cast<Viewer*>(cl->clientData);
        bool partial = v != nullptr && v->partial_since_ms >= 0;
        fds.push_back({partial ? -1 : cl->sock, POLLIN, 0});
        rechecking_ |= partial;
        polled_.push_back(cl);
    }
    rfbReleaseClientIterator(it);
}

int LiveView::poll_timeout_ms() {
    return next_deadline_ms(now_ms(), waiting_on_queue_);
}

void LiveView::polled(std::span<const pollfd> fds) {
    // After stop() the viewers looked at before it are gone.
    if (stopped_ || fds.size() < viewers_at_ + polled_.size()) return;
    http_.serve(fds.data() + http_at_, http_count_);
    for (std::size_t i = 0; i < polled_.size(); ++i) {
        rfbClientPtr cl = polled_[i];
        const pollfd& f = fds[viewers_at_ + i];
        if ((f.fd < 0 && cl->sock != RFB_INVALID_SOCKET) || (f.revents != 0 && cl->sock == f.fd))
            serve_viewer(cl);
    }
    for (std::size_t i = 0; i < knocking_count_ && i < knocking_.size(); ++i) {
        Pending& p = knocking_[i];
        const pollfd& f = fds[knocking_at_ + i];
        if (((f.fd < 0 && p.undecided) || (f.revents != 0 && p.fd.get() == f.fd)) &&
            !serve_pending(p))
            p.fd.reset();
    }
    std::erase_if(knocking_, [](const Pending& p) { return !p.fd; });
    if (fds[listen_at_].revents & POLLIN) accept_viewers();
    std::int64_t now = now_ms();
    end_overdue(now);
    waiting_on_queue_ = send_pictures(now);
    reap();
    polled_.clear();
}

void LiveView::stop() {
    if (stopped_ || screen_ == nullptr) return;
    stopped_ = true;
    polled_.clear();
    // Every viewer let go (one line each), then the sockets.
    knocking_.clear();
    reap();
    rfbShutdownServer(screen_.get(), TRUE);
    bridge_.stop();
}

int run_live_view(watch::ChildChannel& channel) {
    LiveViewConfig config;
    std::string error;
    if (!live_view_config_from_environment(config, error)) {
        watch::child_report(Priority::warning, error);
        return watch::exit_settings;
    }
    auto view = LiveView::open(config, error);
    if (!view) {
        watch::child_report(Priority::warning, error);
        return watch::exit_settings;
    }
    // From here on: its own sockets, the pairs that join a browser's WebSocket to the server,
    // and the one thread that moves their bytes. No file is opened any more: the page and the
    // noVNC files were read at start.
    watch::Sandbox sandbox;
    sandbox.network = true;
    sandbox.extra = {SCMP_SYS(socketpair), SCMP_SYS(dup3), SCMP_SYS(clone3), SCMP_SYS(clone),
                     SCMP_SYS(eventfd2)};
    if (!watch::lock_down(sandbox, error)) {
        watch::child_report(Priority::warning, "view: " + error + "; no live view");
        return watch::exit_settings;
    }
    return watch::run_child(channel, *view);
}

}  // namespace r47::host
