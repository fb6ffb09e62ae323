#include <cstdio>
#include <random>

#include "modes.h"
#include "protocol/protocol.h"

namespace r47::sim {

namespace {

// 115200 baud, 11 bits a byte (start, 8 data, parity, stop).
constexpr double line_bytes_per_ms = 115200.0 / 11.0 / 1000.0;

// The flood log: what each frame was meant to be and what became of it, for matching against
// what the terminal accepted. One line a frame after the header:
//
//     r47floodlog 1
//     SEQ TYPE WRITTEN DAMAGE BYTES...
//     17 V 168 3=5C,90=01 AA 56 A4 ...
//
// WRITTEN is how many of the frame's bytes went onto the line (fewer when nobody was reading and
// the rest was dropped), DAMAGE "-" or the spoilt bytes as position=byte as written, BYTES the
// frame as built, start byte to checksum.
void log_frame(std::FILE* log, std::uint64_t seq, char type, std::size_t written,
               const std::vector<std::uint8_t>& intended, const std::vector<std::uint8_t>& sent) {
    std::fprintf(log, "%llu %c %zu ", static_cast<unsigned long long>(seq), type, written);
    bool damaged = false;
    for (std::size_t i = 0; i < sent.size(); ++i)
        if (sent[i] != intended[i]) {
            std::fprintf(log, "%s%zu=%02X", damaged ? "," : "", i, sent[i]);
            damaged = true;
        }
    if (!damaged) std::fputc('-', log);
    for (auto b : intended) std::fprintf(log, " %02X", b);
    std::fputc('\n', log);
}

}  // namespace

int run_flood(const FloodOptions& options, Line& line, Listener& listener) {
    std::mt19937 random(options.seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::uniform_int_distribution<int> flip(1, 255);
    std::FILE* log = nullptr;
    if (!options.log_path.empty()) {
        log = std::fopen(options.log_path.c_str(), "w");
        if (!log) {
            report_error("cannot write " + options.log_path);
            return 2;
        }
        std::fputs("r47floodlog 1\n", log);
    }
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
        image[protocol::cursor] = static_cast<std::uint8_t>(1 + (frames / 5) % 21);
        image[protocol::position_value + 2] = static_cast<std::uint8_t>(frames);
        const std::vector<std::uint8_t> intended = host::build_frame(image, type);
        std::vector<std::uint8_t> frame = intended;
        if (options.corrupt_rate > 0)
            for (auto& b : frame)
                if (chance(random) < options.corrupt_rate) {
                    b = static_cast<std::uint8_t>(b ^ flip(random));
                    ++corrupted;
                }
        std::size_t written = line.write(frame.data(), frame.size());
        dropped += frame.size() - written;
        if (log) log_frame(log, frames, type, written, intended, frame);
        bytes += frame.size();
        ++frames;
    }
    if (log && std::fclose(log) != 0) report("cannot finish " + options.log_path);
    double seconds = (now_ms() - start) / 1000.0;
    report("flood: " + std::to_string(frames) + " frames, " + std::to_string(bytes) + " bytes in " +
           std::to_string(seconds) + " s, " + std::to_string(corrupted) + " corrupted, " +
           std::to_string(dropped) + " dropped");
    return 0;
}

}  // namespace r47::sim
