#include <random>

#include "modes.h"

namespace r47::sim {

namespace {

// 115200 baud, 11 bits a byte (start, 8 data, parity, stop).
constexpr double line_bytes_per_ms = 115200.0 / 11.0 / 1000.0;

}  // namespace

int run_flood(const FloodOptions& options, Line& line, Listener& listener) {
    std::mt19937 random(options.seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::uniform_int_distribution<int> flip(1, 255);
    host::Image image{};
    std::string error;
    host::apply_fields(image, "screen_number 26, screen_item 3, axis_span_end 50, FV 123.456",
                       error);
    const char types[] = {'U', 'V', 'W', 'X', 'Y'};
    std::uint64_t frames = 0, bytes = 0, corrupted = 0, dropped = 0;
    double start = now_ms(), next_report = start + 1000;
    report(std::string("flood: frames back to back") +
           (options.unpaced ? ", as fast as the line takes them" : " at 115200 baud") +
           (options.corrupt_rate > 0
                ? ", corrupting " + std::to_string(options.corrupt_rate) + " of the bytes"
                : ""));
    while (!interrupted() && !listener.line_gone()) {
        double now = now_ms();
        if (options.seconds > 0 && now - start >= options.seconds * 1000) break;
        if (now >= next_report) {
            double rate = static_cast<double>(bytes) / ((now - start) / 1000.0);
            report("flood: " + std::to_string(frames) + " frames, " + std::to_string(bytes) +
                   " bytes, " + std::to_string(static_cast<long>(rate)) + " bytes/s, " +
                   std::to_string(corrupted) + " corrupted, " + std::to_string(dropped) +
                   " dropped");
            next_report += 1000;
        }
        // The line's pace: the next frame goes out when the last one would have left the wire.
        double due = start + static_cast<double>(bytes) / line_bytes_per_ms;
        if (!options.unpaced && now < due) {
            host::TerminalMessage m;
            listener.next(due < next_report ? due : next_report, m);
            continue;
        }
        listener.pump(0);
        char type = types[frames % 5];
        image[link::cursor] = static_cast<std::uint8_t>(1 + (frames / 5) % 21);
        image[link::position_value + 2] = static_cast<std::uint8_t>(frames);
        std::vector<std::uint8_t> frame = host::build_frame(image, type);
        if (options.corrupt_rate > 0)
            for (auto& b : frame)
                if (chance(random) < options.corrupt_rate) {
                    b = static_cast<std::uint8_t>(b ^ flip(random));
                    ++corrupted;
                }
        std::size_t written = line.write(frame.data(), frame.size());
        dropped += frame.size() - written;
        bytes += frame.size();
        ++frames;
    }
    double seconds = (now_ms() - start) / 1000.0;
    report("flood: " + std::to_string(frames) + " frames, " + std::to_string(bytes) + " bytes in " +
           std::to_string(seconds) + " s, " + std::to_string(corrupted) + " corrupted, " +
           std::to_string(dropped) + " dropped");
    return 0;
}

}  // namespace r47::sim
