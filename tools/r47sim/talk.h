// What the terminal says, read off the line and printed in words as it arrives, and the
// scenario link over a real line.
#pragma once

#include <cstdio>
#include <deque>
#include <string_view>

#include "host/scripted/fields.h"
#include "host/scripted/scenario.h"
#include "line.h"

namespace r47::sim {

// One line of the simulator's report, with the time since start: "[   12.345] F2 pressed".
void report(std::string_view text);
// An error, on standard error: "r47sim: cannot read x.r47: it is a directory".
void report_error(std::string_view text);

class Listener {
  public:
    explicit Listener(Line& line) : line_(line) {}
    // Reads until a message arrives or the deadline passes; prints every message it reads.
    bool next(double deadline_ms, host::TerminalMessage& message);
    // Reads what is there within timeout_ms and keeps the messages for next().
    void pump(int timeout_ms);
    bool line_gone() const { return gone_; }

  private:
    Line& line_;
    host::MessageReader reader_;
    std::deque<host::TerminalMessage> queue_;
    bool gone_ = false;
};

class LineLink : public host::ScenarioLink {
  public:
    LineLink(Line& line, Listener& listener, bool verbose)
        : line_(line), listener_(listener), verbose_(verbose) {}
    void send(const std::vector<std::uint8_t>& bytes) override;
    double now_ms() override { return sim::now_ms(); }
    bool next_message(double deadline_ms, host::TerminalMessage& message) override {
        return listener_.next(deadline_ms, message);
    }
    void say(std::string_view text) override;
    bool stopped() override { return interrupted() || listener_.line_gone(); }

  private:
    Line& line_;
    Listener& listener_;
    bool verbose_;
};

}  // namespace r47::sim
