// The terminal's side of a capture: a recorder on the machine that writes every event in the
// order and at the window it reached the program (see capture.h for the format), and the replay
// of a capture into the scripted host.
//
// A capture never holds the password digits: while a frame shows the password prompt (screen 3,
// item 32, cursor 0) the recorded digits value is replaced by one with as many digits, all ones,
// and the frame's checksum is adjusted to keep its byte sum, so a replay shows the same stars and
// nothing else. The frame is held back until it is complete so that none of it is written first.
// A password frame that does not arrive whole (cut by a pause, its length byte spoilt, the
// session ending in the middle) loses its digits all the same: every byte that lands where a
// password frame's digits are, counted from its start byte, is recorded as 0.
//
// A capture has a size limit: at it, and when the disk is full or the reader of a pipe has gone,
// recording stops with one line on standard error, and the terminal runs on. A capture made by
// name is written from a thread of its own (see output_file.h), so a file that does not keep
// up never holds up a pass: what it cannot take is dropped and counted.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/fd.h"
#include "host/report.h"
#include "host/scripted/capture.h"
#include "host/scripted/output_file.h"
#include "platform/recorder.h"

namespace r47::host {

class ScriptedHost;

class CaptureWriter : public platform::Recorder {
  public:
    using Report = host::Report;

    // Takes ownership of an open file; nullptr makes a writer that records nothing.
    explicit CaptureWriter(std::FILE* file);
    // Records into path, made afresh with mode 0600 (see open_output_file for what may stand
    // under the name), which is opened only once the terminal has started talking (its first
    // byte sent): a run that ends before that leaves an earlier capture as it was. Until then
    // the lines wait in memory. limit 0: none.
    CaptureWriter(std::string path, std::uint64_t limit, Report report);
    ~CaptureWriter() override;
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;

    void window(std::uint64_t number) override { window_ = number; }
    void event(const platform::HostEvent& e) override;
    void sent(int com, std::uint8_t byte) override;
    // Writes out what is held back (a frame in progress) and flushes the file.
    void flush();

    // Whether the file is open and recording.
    bool recording() const { return !stopped_ && (file_ != nullptr || (out_ && !out_->failed())); }

  private:
    bool open_file();
    void stop(const std::string& why);
    void put(const std::string& text);
    bool track(std::uint8_t byte);
    double now_ms() const;
    void emit(const CaptureEvent& e);
    void write_line(const CaptureEvent& e);
    void hold_or_emit(CaptureEvent e);
    void receive(std::uint8_t byte, CaptureEvent e);
    void release_held();
    void end_of_frame();

    File file_;
    std::unique_ptr<BackgroundFile> out_;  // a capture made by name
    std::string path_;                     // to be opened; empty when the file came open
    bool stopped_ = false;
    std::string waiting_;  // lines written before the file is open
    std::uint64_t limit_ = 0;
    std::uint64_t written_ = 0;
    Report report_;
    std::chrono::steady_clock::time_point start_;
    std::uint64_t window_ = 0;
    CaptureEvent line_;  // the line being assembled
    bool line_open_ = false;

    // A receiver that follows the controller's bytes as the terminal's does, so that a frame can
    // be looked at (and its digits scrubbed) before any of it is written.
    int state_ = 0;
    std::uint8_t length_ = 0, index_ = 0;
    std::uint8_t frame_[256 + 4] = {};
    int frame_bytes_ = 0;
    int silent_ticks_ = 0;
    std::vector<CaptureEvent> held_;            // events since the frame's start byte
    std::vector<std::size_t> frame_positions_;  // where in held_ each frame byte is
    std::vector<std::uint8_t> frame_redacted_;  // which of them went out as 0

    // Possible starts of a frame with a common block, followed by position whatever the
    // receiver makes of the bytes.
    struct Track {
        int position;  // of the byte just seen, from the start byte
        int base;      // the common block's place in the payload
        std::uint8_t screen = 0, item = 0, cursor = 0xFF;
    };
    std::vector<Track> tracks_;
    bool after_start_byte_ = false;
};

// Scrubs the password digits out of one complete frame (start byte to checksum), in place.
// Returns true if it changed anything.
bool scrub_password_frame(std::uint8_t* frame, int size);

// Queues a capture's input (rx on the given port, keys, ticks) in a scripted host, each at its
// window.
void replay_into(ScriptedHost& host, const std::vector<CaptureEvent>& events, int com = 1);

}  // namespace r47::host
