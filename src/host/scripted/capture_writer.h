// The terminal's side of a capture: a recorder on the machine that writes every event in the
// order and at the window it reached the program (see capture.h for the format), and the replay
// of a capture into the scripted host.
//
// A capture never holds the password digits: while a frame shows the password prompt (screen 3,
// item 32, cursor 0) the recorded digits value is replaced by one with as many digits, all ones,
// and the frame's checksum is adjusted to keep its byte sum, so a replay shows the same stars and
// nothing else. The frame is held back until it is complete so that none of it is written first.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/scripted/capture.h"
#include "platform/recorder.h"

namespace r47::host {

class ScriptedHost;

class CaptureWriter : public platform::Recorder {
public:
    // Takes ownership of an open file; nullptr makes a writer that records nothing.
    explicit CaptureWriter(std::FILE* file);
    ~CaptureWriter() override;
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;

    void window(std::uint64_t number) override { window_ = number; }
    void event(const platform::HostEvent& e) override;
    void sent(int com, std::uint8_t byte) override;
    // Writes out what is held back (a frame in progress) and flushes the file.
    void flush();

private:
    double now_ms() const;
    void emit(const CaptureEvent& e);
    void write_line(const CaptureEvent& e);
    void hold_or_emit(CaptureEvent e);
    void receive(std::uint8_t byte, CaptureEvent e);
    void release_held();
    void end_of_frame();

    std::FILE* file_;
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
};

// Scrubs the password digits out of one complete frame (start byte to checksum), in place.
// Returns true if it changed anything.
bool scrub_password_frame(std::uint8_t* frame, int size);

// Queues a capture's input (rx on the given port, keys, ticks) in a scripted host, each at its
// window.
void replay_into(ScriptedHost& host, const std::vector<CaptureEvent>& events, int com = 1);

}  // namespace r47::host
