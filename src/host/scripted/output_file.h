// Files a session is recorded into (the capture, the counters), made where the terminal runs,
// which may be a folder others share, and written so that nothing on the other end of the file
// can hold the terminal up.
//
// The name is opened as follows: nothing there, a file made afresh (never through a link, mode
// 0600); a FIFO or a device of the user's own or of root's (a pipe into a reader, /dev/null),
// opened without waiting for a reader; the user's own earlier file, in a folder nobody else may
// change (or a sticky one, where nobody else may take the name away), replaced by a new file in
// one step. Anything else is refused: a link, a file of another user, a file in a folder others
// may change (someone could swap it for a link between looking and writing), a directory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "host/fd.h"
#include "host/report.h"

namespace r47::host {

// A descriptor for writing (non-blocking, close-on-exec), or none with the reason in why.
Fd open_output_file(const std::string& path, std::string& why);

// Writes what it is given from a thread of its own, behind a bounded queue: put() never
// waits. When the queue is full (a reader that stopped reading, a stalled mount) what does not
// fit is dropped and counted, and a comment line in the file says how much went where it
// resumes. A write error stops it for good, with one line.
class BackgroundFile {
  public:
    using Report = host::Report;
    static constexpr std::size_t default_bound = 4u << 20;
    // How long the end waits for the thread to write out what is queued.
    static constexpr int finish_ms = 300;

    BackgroundFile(Fd fd, Report report, std::size_t bound = default_bound);
    // Writes out what is queued, waiting at most finish_ms; what is left then is lost, with
    // one line.
    ~BackgroundFile();
    BackgroundFile(const BackgroundFile&) = delete;
    BackgroundFile& operator=(const BackgroundFile&) = delete;

    // Queues a whole line (or lines). False once writing has failed for good.
    bool put(std::string_view text);
    // Asks the thread to write what is queued now, without waiting for it.
    void flush();
    bool failed() const;
    std::uint64_t dropped_lines() const;

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace r47::host
