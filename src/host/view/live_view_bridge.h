// The browser's viewers reach the VNC server through this: each WebSocket connection is paired
// with one end of a socket pair whose other end the server treats as a plain viewer. A thread
// of its own moves the bytes between the two — unwrapping the browser's frames on the way in,
// wrapping the server's bytes on the way out — so that the server never sees the WebSocket
// framing, and a picture larger than the pair's buffer never waits for the view's own thread.
// It reads nothing else and touches nothing of the server's.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/fd.h"

namespace r47::host {

class LiveViewBridge {
  public:
    LiveViewBridge();
    ~LiveViewBridge();
    LiveViewBridge(const LiveViewBridge&) = delete;
    LiveViewBridge& operator=(const LiveViewBridge&) = delete;

    // Starts the thread, once (later calls do nothing).
    void start();
    // Takes a WebSocket connection (its handshake done; rest: what the browser sent after it)
    // and the server's end of its pair; both are closed when either side ends.
    void add(Fd websocket, Fd server_end, std::string rest);
    // Ends the thread and closes every connection it holds.
    void stop();

    // What one connection may hold in each direction before the side feeding it waits.
    static constexpr std::size_t max_buffered = 512 * 1024;

    struct Link;  // one browser's connection and its pair end

  private:
    void run();
    Fd wake_fd_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Link>> incoming_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace r47::host
