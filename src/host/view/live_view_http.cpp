#include "host/view/live_view_http.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "host/view/live_view_page.h"
#include "host/view/live_view_request.h"
#include "host/watch/child.h"

namespace r47::host {

namespace {

std::int64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

std::string response(const char* status, const char* type, const std::string& body, bool head,
                     const char* cache = "no-cache") {
    std::string r = std::string("HTTP/1.1 ") + status + "\r\nContent-Type: " + type +
                    "\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\nCache-Control: " + cache +
                    "\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
    if (!head) r += body;
    return r;
}

std::string error_response(const char* status, bool head) {
    return response(status, "text/plain; charset=utf-8", std::string(status) + "\n", head);
}

const char* content_type(const std::string& path) {
    auto ends = [&](const char* s) {
        std::size_t n = std::strlen(s);
        return path.size() >= n && path.compare(path.size() - n, n, s) == 0;
    };
    if (ends(".js")) return "text/javascript; charset=utf-8";
    if (ends(".css")) return "text/css; charset=utf-8";
    if (ends(".svg")) return "image/svg+xml";
    if (ends(".png")) return "image/png";
    if (ends(".html")) return "text/html; charset=utf-8";
    return nullptr;
}

// Only the noVNC library itself, by names made of plain characters, with no way up.
bool safe_library_path(const std::string& rest) {
    if (rest.rfind("core/", 0) != 0 && rest.rfind("vendor/", 0) != 0) return false;
    for (char ch : rest) {
        bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                  (ch >= '0' && ch <= '9') || ch == '.' || ch == '_' || ch == '-' || ch == '/';
        if (!ok) return false;
    }
    if (rest.find("//") != std::string::npos) return false;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find('/', start);
        if (end == std::string::npos) end = rest.size();
        std::string part = rest.substr(start, end - start);
        if (part.empty() || part[0] == '.') return false;
        start = end + 1;
    }
    return true;
}

// Reads a small plain file opened without following a link.
bool read_small_file(int fd, std::string& out) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (4 << 20)) return false;
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < out.size()) {
        ssize_t n = read(fd, out.data() + got, out.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return true;
}

// The library's files under the folder at, by their names below the library's top (prefix),
// read one name at a time: no link is followed on the way, neither to a file nor to a folder,
// so a link planted in the library's folder, or one of its folders, leads nowhere.
struct CloseDir {
    void operator()(DIR* d) const { closedir(d); }
};

void load_folder(Fd at, const std::string& prefix, int depth,
                 std::map<std::string, std::string>& files, std::size_t& total) {
    std::unique_ptr<DIR, CloseDir> dir(fdopendir(at.get()));
    if (!dir) return;
    (void)at.release();  // the folder's stream holds it now
    while (dirent* e = readdir(dir.get())) {
        std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        std::string path = prefix + name;
        Fd fd(openat(dirfd(dir.get()), name.c_str(),
                     O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
        if (!fd) continue;
        struct stat st {};
        if (fstat(fd.get(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth < 8) load_folder(std::move(fd), path + "/", depth + 1, files, total);
            continue;
        }
        std::string body;
        if (files.size() < 1000 && content_type(path) != nullptr && safe_library_path(path) &&
            read_small_file(fd.get(), body) && total + body.size() <= (16u << 20)) {
            total += body.size();
            files.emplace(path, std::move(body));
        }
    }
}

}  // namespace

LiveViewHttp::LiveViewHttp(std::string novnc_dir, Status status)
    : novnc_dir_(std::move(novnc_dir)), status_(std::move(status)) {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) == 0) host_name_ = name;
    // The library's files are read once, now: the view's process opens no file afterwards.
    std::size_t total = 0;
    for (const char* top : {"core", "vendor"}) {
        Fd dir(open(novnc_dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir) break;
        Fd sub(openat(dir.get(), top, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        if (sub) load_folder(std::move(sub), std::string(top) + "/", 0, library_, total);
    }
}

LiveViewHttp::~LiveViewHttp() = default;

bool LiveViewHttp::listen(const std::string& address, int port, std::string& error) {
    Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) {
        error = std::strerror(errno);
        return false;
    }
    int one = 1;
    setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    socklen_t len = sizeof a;
    if (bind(fd.get(), reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd.get(), 64) != 0) {
        error = std::strerror(errno);
        return false;
    }
    getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen_fd_ = std::move(fd);
    return true;
}

void LiveViewHttp::add_poll_fds(std::vector<pollfd>& fds) const {
    if (listen_fd_) fds.push_back({listen_fd_.get(), POLLIN, 0});
    for (const auto& c : connections_)
        fds.push_back({c.fd.get(), static_cast<short>(c.answered ? POLLOUT : POLLIN), 0});
}

int LiveViewHttp::poll_timeout_ms() const {
    if (connections_.empty()) return -1;
    std::int64_t first = connections_.front().deadline_ms;
    for (const auto& c : connections_) first = std::min(first, c.deadline_ms);
    return static_cast<int>(std::clamp<std::int64_t>(first - now_ms(), 0, deadline_ms));
}

void LiveViewHttp::serve(const pollfd* fds, std::size_t count) {
    std::size_t i = 0;
    bool accept_ready = false;
    if (listen_fd_ && count > 0) accept_ready = (fds[i++].revents & POLLIN) != 0;
    // The connections line up with the descriptors polled, in order.
    std::size_t polled = std::min(connections_.size(), count - i);
    for (std::size_t k = 0; k < polled; ++k, ++i) {
        Connection& c = connections_[k];
        if (c.fd.get() != fds[i].fd || fds[i].revents == 0) continue;
        if (fds[i].revents & (POLLERR | POLLNVAL)) {
            c.fd.reset();
            continue;
        }
        if (c.answered)
            write_response(c);
        else
            read_request(c);
    }
    std::int64_t now = now_ms();
    for (auto& c : connections_) {
        if (c.fd && now >= c.deadline_ms) c.fd.reset();
    }
    connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                      [](const Connection& c) { return !c.fd; }),
                       connections_.end());
    if (accept_ready) accept_new();
}

void LiveViewHttp::accept_new() {
    for (;;) {
        Fd fd(accept4(listen_fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd) return;
        if (static_cast<int>(connections_.size()) >= max_connections) {
            // The oldest makes room: a crowd of connections that never ask for anything holds
            // the page for no longer than it takes others to arrive.
            auto oldest = std::min_element(connections_.begin(), connections_.end(),
                                           [](const Connection& a, const Connection& b) {
                                               return a.deadline_ms < b.deadline_ms;
                                           });
            connections_.erase(oldest);
        }
        Connection c;
        c.fd = std::move(fd);
        c.deadline_ms = now_ms() + deadline_ms;
        connections_.push_back(std::move(c));
    }
}

void LiveViewHttp::read_request(Connection& c) {
    char buf[2048];
    bool ended = false;
    for (;;) {
        ssize_t n = recv(c.fd.get(), buf, sizeof buf, 0);
        if (n > 0) {
            c.in.append(buf, static_cast<std::size_t>(n));
            if (c.in.size() > max_request) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            c.fd.reset();
            return;
        }
        ended = n == 0;
        break;
    }
    HttpRequest request;
    std::size_t head = 0;
    HeadRead read = read_request_head(c.in, max_request, request, head);
    if (read == HeadRead::incomplete) {
        if (!ended) return;  // the rest of the head is still on its way
        c.fd.reset();        // gone before it asked for anything
        return;
    }
    if (read == HeadRead::bad) {
        c.out = error_response("400 Bad Request", false);
    } else if (const std::string* host = request.header("host");
               host != nullptr && !host_served(*host)) {
        // A page of another site that names this machine by a name of its own.
        c.out = error_response("403 Forbidden", request.method == "HEAD");
    } else if (asks_websocket(request)) {
        std::string path = request.target.substr(0, request.target.find('?'));
        std::string response, why;
        std::string status = websocket_answer(request, WebSocketRule{host_name_, 0}, response, why);
        if (path != "/websockify" || !websockets_) {
            c.out = error_response("404 Not Found", false);
        } else if (status.rfind("101", 0) != 0) {
            report_refused(why);
            c.out = error_response(status.c_str(), false);
        } else {
            // The 101 is the first thing on a fresh connection: its buffer takes it whole.
            std::string rest = c.in.substr(head);
            ssize_t sent = send(c.fd.get(), response.data(), response.size(), MSG_NOSIGNAL);
            if (sent == static_cast<ssize_t>(response.size()))
                websockets_(std::move(c.fd), rest);
            else
                c.fd.reset();
            return;
        }
    } else {
        c.out = respond(request.method, request.target);
    }
    c.in.clear();
    c.answered = true;
    shutdown(c.fd.get(), SHUT_RD);
    write_response(c);
}

bool LiveViewHttp::host_served(const std::string& host) const {
    std::string name;
    int port = 0;
    return split_authority(host, name, port) && name_served(name, host_name_);
}

void LiveViewHttp::report_refused(const std::string& why) {
    // One line per refusal, at most one a second, so that a page hammering the port cannot
    // fill the log.
    std::int64_t now = now_ms();
    if (now - last_refusal_ms_ < 1000) return;
    last_refusal_ms_ = now;
    watch::child_report(Priority::warning, "view: a WebSocket refused: " + why);
}

void LiveViewHttp::write_response(Connection& c) {
    while (c.sent < c.out.size()) {
        ssize_t n = send(c.fd.get(), c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
        if (n > 0) {
            c.sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    c.fd.reset();
}

std::string LiveViewHttp::respond(const std::string& method, const std::string& target) const {
    bool head = method == "HEAD";
    if (method != "GET" && !head) return error_response("405 Method Not Allowed", false);
    std::string path = target.substr(0, target.find('?'));
    if (path == "/" || path == "/index.html")
        return response("200 OK", "text/html; charset=utf-8", live_view_index_html, head);
    if (path == "/view.js")
        return response("200 OK", "text/javascript; charset=utf-8", live_view_js, head);
    if (path == "/status.json")
        return response("200 OK", "application/json", status_ ? status_() : "{}", head, "no-store");
    const std::string lib = "/novnc/";
    if (path.rfind(lib, 0) == 0) {
        std::string rest = path.substr(lib.size());
        const char* type = content_type(rest);
        auto file = library_.find(rest);
        if (type != nullptr && safe_library_path(rest) && file != library_.end())
            return response("200 OK", type, file->second, head);
    }
    return error_response("404 Not Found", head);
}

}  // namespace r47::host
