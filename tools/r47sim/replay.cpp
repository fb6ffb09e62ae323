#include "host/scripted/capture.h"
#include "modes.h"

namespace r47::sim {

int run_replay(const std::vector<host::CaptureEvent>& events, Line& line, Listener& listener,
               bool verbose) {
    // The controller's side only: what the terminal received goes out again at its time. The
    // terminal's own bytes are told, not sent; its keys and ticks belong to the terminal.
    double start = now_ms();
    std::size_t sent = 0;
    for (const auto& e : events) {
        while (!interrupted() && !listener.line_gone() && now_ms() < start + e.ms) {
            host::TerminalMessage m;
            listener.next(start + e.ms, m);
        }
        if (interrupted() || listener.line_gone()) break;
        if (e.kind == host::CaptureEvent::Kind::rx) {
            line.write(e.bytes.data(), e.bytes.size());
            ++sent;
        } else if (e.kind == host::CaptureEvent::Kind::tx && verbose) {
            host::MessageReader reader;
            host::TerminalMessage m;
            for (auto b : e.bytes)
                if (reader.feed(b, m)) report("recorded: " + host::describe(m));
        }
    }
    report("replay: " + std::to_string(sent) + " pieces of controller traffic sent");
    return listener.line_gone() ? 1 : 0;
}

}  // namespace r47::sim
