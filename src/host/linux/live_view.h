// The live view: the panel's page for viewers in the office, over VNC and in a browser, with no
// way to press anything. A technician sees what the operator sees; nothing a viewer sends
// reaches the program.
//
// The main thread only copies the page's changed rectangles into a buffer under a mutex and
// wakes the view's thread. That thread moves the copy into the server's picture and serves the
// browser page; libvncserver gives every viewer a thread of its own, which sends that viewer
// the region changed since its last picture. A slow viewer therefore gets fewer, larger
// pictures and holds up nobody; one that stops reading is dropped after a while.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/linux/live_view_config.h"
#include "host/linux/live_view_http.h"
#include "host/watcher.h"

struct _rfbScreenInfo;

namespace r47::host {

class LiveView final : public Watcher {
  public:
    // Opens the view as the configuration says; null with the reason in error when it cannot
    // listen.
    static std::unique_ptr<LiveView> open(const LiveViewConfig& config, std::string& error);
    ~LiveView() override;
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    void pass_done(const PassReport& report) override;
    void page_presented(const PageView& page) override;
    void stop() override;

    // Wakes the view's thread: a page to take, a viewer whose handshake it now watches.
    void wake();

    int port() const { return port_; }
    int http_port() const { return http_.port(); }

    static constexpr int page_w = 640;
    static constexpr int page_h = 480;

  private:
    explicit LiveView(const LiveViewConfig& config);
    void run();
    void take_page();
    void end_slow_handshakes();
    std::string status_json() const;

    LiveViewConfig config_;
    std::string host_name_;
    std::string desktop_name_;
    int port_ = 0;

    // Shared with the main thread: the page as last presented and the rectangle changed since
    // the view took it.
    std::mutex mutex_;
    std::vector<std::uint32_t> pending_;
    PageRect dirty_{};
    bool have_dirty_ = false;
    std::atomic<bool> link_up_{false};
    std::atomic<bool> stopping_{false};
    int wake_fd_ = -1;

    // The view thread's own.
    std::vector<std::uint32_t> shown_;
    std::vector<std::uint32_t> frame_buffer_;  // what the viewers are sent, at the view's scale
    std::vector<char*> passwords_;
    _rfbScreenInfo* screen_ = nullptr;
    LiveViewHttp http_;
    std::thread thread_;
    bool stopped_ = false;
};

}  // namespace r47::host
