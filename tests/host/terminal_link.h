// The terminal itself at the far end of a scenario: frames go into the scripted host, time
// passes as timer ticks, and the terminal's passes run whenever something came in.
#pragma once

#include <gtest/gtest.h>

#include <deque>

#include "app/program.h"
#include "host/scripted/scenario.h"
#include "host/scripted/scripted_host.h"
#include "platform/machine.h"

namespace r47::test {

class TerminalLink : public host::ScenarioLink {
  public:
    explicit TerminalLink(host::ScriptedHost& h) : h_(h) { run(); }

    void send(const std::vector<std::uint8_t>& bytes) override {
        h_.serial_bytes(1, bytes);
        run();
    }
    double now_ms() override { return now_; }
    bool next_message(double deadline, host::TerminalMessage& m) override {
        while (true) {
            collect();
            if (!heard_.empty()) {
                m = heard_.front();
                heard_.pop_front();
                return true;
            }
            if (next_tick_ > deadline) {
                if (deadline > now_) now_ = deadline;
                return false;
            }
            now_ = next_tick_;
            next_tick_ += host::tick_ms;
            h_.ticks(1);
            run();
        }
    }
    void say(std::string_view) override {}

    // Keys as a person presses them: each scan code reaches the terminal, and its passes run,
    // before the next.
    void keys(std::initializer_list<std::uint8_t> codes) {
        for (std::uint8_t c : codes) {
            h_.scan_code(c);
            run();
        }
    }

  private:
    void run() {
        for (int guard = 0; guard < 10000; ++guard) {
            bool busy = false;
            ASSERT_TRUE(app::run_pass(busy));
            if (h_.script_empty() && !busy) break;
            if (!busy) platform::halt();
        }
    }
    void collect() {
        auto& sent = h_.sent(1);
        host::TerminalMessage m;
        for (; read_ < sent.size(); ++read_)
            if (reader_.feed(sent[read_], m)) heard_.push_back(m);
    }

    host::ScriptedHost& h_;
    double now_ = 0;
    double next_tick_ = host::tick_ms;
    std::size_t read_ = 0;
    host::MessageReader reader_;
    std::deque<host::TerminalMessage> heard_;
};

}  // namespace r47::test
