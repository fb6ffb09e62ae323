#include "talk.h"

#include <cmath>
#include <string>

#include "protocol/protocol.h"

namespace r47::sim {

void report(std::string_view text) {
    std::printf("[%10.3f] %.*s\n", now_ms() / 1000.0, static_cast<int>(text.size()), text.data());
    std::fflush(stdout);
}

void report_error(std::string_view text) {
    std::fprintf(stderr, "r47sim: %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

void Listener::pump(int timeout_ms) {
    std::uint8_t buffer[256];
    int n = line_.read(buffer, sizeof buffer, timeout_ms);
    if (n < 0) {
        if (!gone_) report("the line is gone");
        gone_ = true;
        return;
    }
    for (int i = 0; i < n; ++i) {
        host::TerminalMessage m;
        if (reader_.feed(buffer[i], m)) {
            report(host::describe(m));
            queue_.push_back(m);
        }
    }
}

bool Listener::next(double deadline_ms, host::TerminalMessage& message) {
    while (true) {
        if (!queue_.empty()) {
            message = queue_.front();
            queue_.pop_front();
            return true;
        }
        double left = deadline_ms - now_ms();
        if (left <= 0 || interrupted() || gone_) return false;
        pump(left > 1000 ? 1000 : static_cast<int>(std::ceil(left)));
    }
}

void LineLink::send(const std::vector<std::uint8_t>& bytes) {
    std::size_t written = line_.write(bytes.data(), bytes.size());
    if (verbose_) {
        std::string what = bytes.size() > 3 && bytes[0] == protocol::frame_start
                               ? std::string("sent ") + static_cast<char>(bytes[1]) + " frame"
                               : "sent " + std::to_string(bytes.size()) + " bytes";
        if (written < bytes.size())
            what += " (" + std::to_string(bytes.size() - written) + " dropped)";
        report(what);
    }
}

void LineLink::say(std::string_view text) {
    report("say: " + std::string(text));
}

}  // namespace r47::sim
