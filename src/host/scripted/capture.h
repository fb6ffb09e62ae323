// Captures of a terminal session: every byte on the line in both directions, every scan code the
// keyboard interrupt saw and every tick, each with its time and the interrupt window it reached
// the program in, so that a replay reproduces the session pass for pass.
//
// The file is text, one record a line:
//
//     r47clcd capture 1
//     # ms window what data
//     0.000 1 tick
//     12.345 17 rx1 AA 55 8D ...      bytes the controller sent, as COM1's receiver got them
//     13.000 18 key 3B                a scan code (set 1), as port 0x60 held it
//     13.010 18 tx1 0F 03             bytes the terminal sent on COM1
//
// Lines starting with '#' are comments. Version 1 is the only version; a reader rejects others.
//
// A capture never holds the password digits: while a frame shows the password prompt (screen 3,
// item 32, cursor 0) the recorded digits value is replaced by one with as many digits, all ones,
// and the frame's checksum is recomputed, so a replay shows the same stars and nothing else.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/recorder.h"

namespace r47::host {

class ScriptedHost;

struct CaptureRecord {
    enum class Kind : std::uint8_t { rx, tx, key, tick };
    double ms = 0;
    std::uint64_t window = 0;
    Kind kind = Kind::tick;
    int com = 1;
    std::vector<std::uint8_t> bytes;  // rx, tx: the bytes; key: one scan code
};

// Writes a capture while the machine runs (install it with platform::set_recorder).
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
    void write_line(const CaptureRecord& r);
    void emit(const CaptureRecord& r);
    void hold_or_emit(CaptureRecord r);
    void receive(std::uint8_t byte, CaptureRecord r);
    void release_held();
    void end_of_frame();

    std::FILE* file_;
    std::chrono::steady_clock::time_point start_;
    std::uint64_t window_ = 0;
    CaptureRecord line_;  // the line being assembled
    bool line_open_ = false;

    // A receiver that follows the controller's bytes as the terminal's does, so that a frame can
    // be looked at (and its digits scrubbed) before any of it is written.
    int state_ = 0;
    std::uint8_t type_ = 0, length_ = 0, index_ = 0, sum_ = 0;
    std::uint8_t frame_[256 + 4] = {};
    int frame_bytes_ = 0;
    int silent_ticks_ = 0;
    std::vector<CaptureRecord> held_;           // records since the frame's start byte
    std::vector<std::size_t> frame_positions_;  // where in held_ each frame byte is
};

// Scrubs the password digits out of one complete frame (start byte to checksum), in place.
// Returns true if it changed anything.
bool scrub_password_frame(std::uint8_t* frame, int size);

// Reads a capture. On failure returns false and says why, with the line number.
bool read_capture(const std::string& path, std::vector<CaptureRecord>& records,
                  std::string& error);

// Queues a capture's input (rx, key, tick) in a scripted host, each at its window.
void replay_into(ScriptedHost& host, const std::vector<CaptureRecord>& records);

}  // namespace r47::host
