#include "host/linux/live_view.h"

#include <arpa/inet.h>
#include <poll.h>
#include <rfb/rfb.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "host/linux/host_config.h"

namespace r47::host {

namespace {

constexpr const char* novnc_dir = "/usr/share/novnc";

// libvncserver talks about every connection and every encoding on standard error; the view says
// what a technician needs (a viewer came, a viewer left) itself, and nothing per picture.
void quiet(const char*, ...) {}

// A viewer that has not finished its handshake by then is let go: until it does, the library's
// thread for it wakes every few milliseconds, and a crowd of such connections would cost the
// terminal's machine real time. A person typing the password in a browser takes less.
constexpr std::int64_t handshake_ms = 30000;

std::int64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// What one viewer's connection keeps: its address, for the line when it leaves, and when it
// came.
struct Viewer {
    std::string address;
    std::int64_t since_ms;
};

std::atomic<int> viewer_count{0};

void viewer_gone(rfbClientPtr cl) {
    auto* v = static_cast<Viewer*>(cl->clientData);
    if (v == nullptr) return;
    viewer_count.fetch_sub(1);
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
    cl->clientData = nullptr;
    delete v;
}

rfbNewClientAction viewer_came(rfbClientPtr cl) {
    // No viewer may work the terminal: the library itself drops key, pointer and clipboard
    // messages of a view-only client, and the hooks below drop anything that got past.
    cl->viewOnly = TRUE;
    auto* v = new Viewer{cl->host != nullptr ? cl->host : "?", now_ms()};
    cl->clientData = v;
    viewer_count.fetch_add(1);
    // The view's thread may be asleep with nothing to time; from now it looks every second.
    static_cast<LiveView*>(cl->screen->screenData)->wake();
    cl->clientGoneHook = viewer_gone;
    report_to_stderr("view: viewer " + v->address + " connected");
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
    screen->newClientHook = viewer_came;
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
    // One thread per viewer, started by the library's own listener thread.
    rfbRunEventLoop(screen, -1, TRUE);
    v->thread_ = std::thread([p = v.get()] { p->run(); });
    // noVNC is a package of its own (and a large one): without its files the page cannot show
    // the picture, and the start line says so once.
    const bool novnc = access((std::string(novnc_dir) + "/core/rfb.js").c_str(), R_OK) == 0;
    report_to_stderr("view: VNC on " + where + std::to_string(v->port_) +
                     (novnc ? ", browser page on http://" + where +
                                  std::to_string(v->http_port()) + "/"
                            : std::string("; the browser page is off: noVNC's files are not in ") +
                                  novnc_dir + " (apt install --no-install-recommends novnc)"));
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

void LiveView::run() {
    std::vector<pollfd> fds;
    while (!stopping_.load()) {
        fds.clear();
        fds.push_back({wake_fd_, POLLIN, 0});
        http_.add_poll_fds(fds);
        int timeout = http_.poll_timeout_ms();
        if (viewer_count.load() > 0 && (timeout < 0 || timeout > 1000)) timeout = 1000;
        int n = poll(fds.data(), fds.size(), timeout);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            report_to_stderr(std::string("view: stopped: ") + std::strerror(errno));
            break;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t count = 0;
            ssize_t got = read(wake_fd_, &count, sizeof count);
            (void)got;
        }
        if (stopping_.load()) break;
        take_page();
        http_.serve(fds.data() + 1, fds.size() - 1);
        if (viewer_count.load() > 0) end_slow_handshakes();
    }
}

void LiveView::end_slow_handshakes() {
    std::int64_t now = now_ms();
    rfbClientIteratorPtr it = rfbGetClientIterator(screen_);
    while (rfbClientPtr cl = rfbClientIteratorNext(it)) {
        auto* v = static_cast<Viewer*>(cl->clientData);
        if (v != nullptr && cl->state != rfbClientRec::RFB_NORMAL &&
            now - v->since_ms > handshake_ms && cl->sock != RFB_INVALID_SOCKET)
            rfbCloseClient(cl);
    }
    rfbReleaseClientIterator(it);
}

void LiveView::stop() {
    if (stopped_) return;
    stopped_ = true;
    stopping_.store(true);
    if (thread_.joinable()) {
        wake();
        thread_.join();
    }
    if (screen_ != nullptr) {
        // A viewer that stopped reading leaves its thread waiting to write, for up to 20 s; the
        // terminal's end does not wait for that. Shut down, not closed: the library closes them.
        rfbClientIteratorPtr it = rfbGetClientIterator(screen_);
        while (rfbClientPtr cl = rfbClientIteratorNext(it))
            if (cl->sock != RFB_INVALID_SOCKET) shutdown(cl->sock, SHUT_RDWR);
        rfbReleaseClientIterator(it);
        rfbShutdownServer(screen_, TRUE);
        rfbScreenCleanup(screen_);
        screen_ = nullptr;
    }
}

}  // namespace r47::host
