#include "host/scripted/capture.h"
#include "modes.h"

namespace r47::sim {

bool read_text_file(const std::string& path, std::string& text);

int run_replay(const std::string& path, Line& line, Listener& listener, bool verbose) {
    std::string text, error;
    if (!read_text_file(path, text)) {
        report("cannot read " + path);
        return 2;
    }
    std::vector<host::CaptureEvent> events;
    if (!host::read_capture(text, events, error)) {
        report(path + ": " + error);
        return 2;
    }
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
