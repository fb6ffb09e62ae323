// The live view, a watcher process of its own (r47clcd-watch view): the terminal's page for VNC
// viewers and the browser page. The watcher loop hands it the page's changed rectangles and the
// pass reports; it alone drives the VNC server (libvncserver, never in its threaded mode) from
// that one loop: it accepts the viewers itself, at most max_viewers of them, tells a WebSocket
// from a VNC viewer by its first bytes, hands a viewer's connection to the library only when a
// whole message is there, and a picture only when the viewer's connection has taken the last
// one. So nothing a viewer sends, or fails to send, holds the loop; every handshake has a
// deadline from the first byte; and a slow viewer gets fewer, larger pictures and holds up
// nobody.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/fd.h"
#include "host/view/live_view_bridge.h"
#include "host/view/live_view_config.h"
#include "host/view/live_view_http.h"
#include "host/watch/child.h"

struct _rfbScreenInfo;
struct _rfbClientRec;

namespace r47::host {

class LiveView final : public watch::ChildWatcher {
  public:
    // Opens the view as the configuration says; null with the reason in error when it cannot
    // listen.
    static std::unique_ptr<LiveView> open(const LiveViewConfig& config, std::string& error);
    ~LiveView() override;
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    // The watcher loop's side.
    void report(const PassReport& r, std::uint32_t dropped) override;
    void page(const PageView& page) override;
    void poll_fds(std::vector<pollfd>& fds) override;
    int poll_timeout_ms() override;
    void polled(std::span<const pollfd> fds) override;
    void stop() override;

    int port() const { return port_; }
    int http_port() const { return http_.port(); }

    static constexpr int page_w = 640;
    static constexpr int page_h = 480;
    // Viewers at once, counting those still in their handshake; the rest are refused at once.
    static constexpr int max_viewers = 32;
    // A connection that has said nothing by then is a VNC viewer waiting for the server to
    // speak first; one that spoke is a browser asking for the WebSocket.
    static constexpr std::int64_t first_words_ms = 100;
    // A WebSocket's request head must have come by then, and a viewer's handshake (version,
    // password, init) be done by then: a person typing the password takes less.
    static constexpr std::int64_t request_ms = 10000;
    static constexpr std::int64_t handshake_ms = 30000;
    // A message begun must be whole by then; a connection that has taken nothing of what was
    // sent for that long is let go.
    static constexpr std::int64_t message_ms = 10000;
    static constexpr std::int64_t stalled_ms = 20000;
    // How soon a connection holding half a message is looked at again.
    static constexpr std::int64_t recheck_ms = 50;

    // Called by the library's hooks, from within the loop.
    void viewer_came(_rfbClientRec* cl);
    void viewer_gone(_rfbClientRec* cl);

  private:
    // A connection on the VNC port whose kind is not known yet, or a WebSocket whose request
    // is still coming.
    struct Pending {
        Fd fd;
        std::string address;
        std::int64_t since_ms = 0;
        std::string in;          // a WebSocket request read so far
        bool undecided = false;  // its first bytes are there, too few to tell its kind
    };

    explicit LiveView(const LiveViewConfig& config);
    void accept_viewers();
    bool serve_pending(Pending& p);
    bool answer_websocket(Pending& p);
    void take_websocket(Fd fd, const std::string& rest);
    _rfbClientRec* adopt(Fd fd, const std::string& address);
    void serve_viewer(_rfbClientRec* cl);
    bool send_pictures(std::int64_t now);
    void reap();
    int next_deadline_ms(std::int64_t now, bool waiting_on_queue);
    void end_overdue(std::int64_t now);
    int viewers_in_use() const;
    void refuse(const std::string& line);
    std::string status_json() const;

    LiveViewConfig config_;
    std::string host_name_;
    std::string desktop_name_;
    int port_ = 0;

    bool link_up_ = false;
    bool stopped_ = false;

    std::vector<Pending> knocking_;
    int clients_ = 0;
    std::string adopting_;  // the address of the viewer being handed to the library
    std::int64_t accept_paused_until_ms_ = 0;
    std::int64_t last_refusal_ms_ = -1000;
    std::vector<std::uint32_t> frame_buffer_;  // what the viewers are sent, at the view's scale
    std::vector<char*> passwords_;
    struct ScreenCleanup {
        void operator()(_rfbScreenInfo* screen) const;
    };
    std::unique_ptr<_rfbScreenInfo, ScreenCleanup> screen_;
    LiveViewHttp http_;
    LiveViewBridge bridge_;
    // Where poll_fds put what: the page's server, the VNC port, the connections not yet known,
    // the viewers.
    std::size_t http_at_ = 0, http_count_ = 0, listen_at_ = 0, knocking_at_ = 0,
                knocking_count_ = 0, viewers_at_ = 0;
    std::vector<_rfbClientRec*> polled_;
    bool waiting_on_queue_ = false;
    bool rechecking_ = false;  // a connection holds half a message: look again soon
};

// What a viewer's connection held: messages handed over and nothing more there (waiting), half
// a message (partial), or the viewer closed (gone, or it sent what no viewer may).
enum class HandOver { waiting, partial, closed };

// Hands the library a viewer's next whole messages, at most max_messages, as the view does:
// a message is read by the library only when all of it is there, so its reads never wait.
HandOver hand_over_messages(_rfbClientRec* cl, int max_messages);

// The view's watcher process: its settings from the environment, the view opened, the process
// locked down, the loop run. Returns the process's exit code.
int run_live_view(watch::ChildChannel& channel);

}  // namespace r47::host
