// r47frames: the frames of a capture, counted exactly. The capture is replayed on the scripted
// host pass for pass as the terminal ran it, with the receiver and the main loop watched: every
// frame the receiver reached the checksum of, every good one it handed over, and whether a pass
// copied it into the state image before the next replaced it. With the simulator's flood log the
// accepted frames are matched against what was sent.
//
//   r47frames [--port 1|2] [--log FLOODLOG] CAPTURE
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "flood_log.h"
#include "host/scripted/capture.h"
#include "receiver_watch.h"
#include "tally.h"

namespace fs = std::filesystem;
using namespace r47;

namespace {

bool slurp(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: r47frames [--port 1|2] [--log FLOODLOG] CAPTURE\n");
    return 2;
}

void line(const char* what, std::uint64_t n) {
    std::printf("%-58s %llu\n", what, static_cast<unsigned long long>(n));
}

void report_watch(const frames::Watch& w) {
    std::uint64_t applied = 0, overwritten = 0;
    for (std::size_t k = 0; k < w.deliveries.size(); ++k) {
        if (w.deliveries[k].applied)
            ++applied;
        else if (k + 1 < w.deliveries.size())
            ++overwritten;
    }
    line("replay: passes", w.passes);
    line("replay: events not as recorded", w.replay_mismatches);
    std::printf("%-58s %s\n", "replay: bytes sent as recorded", w.sent_bytes_match ? "yes" : "NO");
    line("replay: passes whose state image missed the frame", w.apply_check_failures);
    line("receiver: bytes taken", w.received.size());
    line("receiver: bytes overrun", w.overruns);
    line("receiver: frames given up in silence", w.silences.size());
    line("receiver: checksums reached", w.decisions.size());
    line("accepted (good checksum, handed to the main loop)", w.deliveries.size());
    line("applied (copied into the state image)", applied);
    line("accepted but replaced before a pass applied them", overwritten);
    line("accepted, not applied yet when the capture ends",
         w.deliveries.size() - applied - overwritten);
}

void report_tally(const frames::Tally& t) {
    line("line: bytes written by the simulator", t.bytes_written);
    line("line: written before the terminal's first byte", t.bytes_before);
    line("line: written after its last byte", t.bytes_after);
    line("line: written in between and never taken", t.bytes_lost_between);
    line("line: taken, differing from what was written", t.bytes_differing);
    line("sent: frames", t.sent);
    line("sent: not whole (bytes dropped, nobody reading)", t.not_whole);
    line("sent: damaged", t.damaged);
    line("sent: intact", t.intact);
    line("intact: before the reception began (whole or cut)", t.intact_before);
    line("intact: after it ended (whole or cut)", t.intact_after);
    line("intact: received", t.intact_received);
    line("intact: accepted", t.intact_accepted);
    line("intact: accepted with bytes not as built", t.intact_accepted_bytes_differ);
    line("intact: applied", t.intact_applied);
    line("intact, not accepted: swallowed by a spoilt header before", t.swallowed_by_header);
    line("intact, not accepted: swallowed by a false start before", t.swallowed_by_false_start);
    line("intact, not accepted: given up in silence", t.intact_given_up_in_silence);
    line("intact, not accepted: unexplained", t.intact_unexplained);
    line("checksums reached: on intact frames", t.decisions_intact);
    line("checksums reached: on intact frames, found bad", t.decisions_intact_bad);
    line("checksums reached: on damaged frames, ends in place", t.decisions_in_place);
    line("checksums reached: ... of them with one spoilt byte", t.decisions_in_place_single);
    line("checksums reached: ends moved or false starts", t.decisions_shifted);
    line("accepted but corrupt: ends in place", t.corrupt_accepted_in_place);
    line("accepted but corrupt: ends moved or false starts", t.corrupt_accepted_shifted);
    double expected = t.expected_in_place + t.expected_shifted;
    std::printf("%-58s %.2f + %.2f = %.2f (+/- %.2f)\n", "accepted but corrupt: expected",
                t.expected_in_place, t.expected_shifted, expected, std::sqrt(expected));
}

}  // namespace

int main(int argc, char** argv) {
    int port = 1;
    std::string capture_path, log_path;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--port" && i + 1 < argc)
            port = std::atoi(argv[++i]);
        else if (a == "--log" && i + 1 < argc)
            log_path = argv[++i];
        else if (capture_path.empty() && !a.empty() && a[0] != '-')
            capture_path = a;
        else
            return usage();
    }
    if (capture_path.empty() || (port != 1 && port != 2)) return usage();

    std::string text, error;
    std::vector<host::CaptureEvent> events;
    if (!slurp(capture_path, text)) {
        std::fprintf(stderr, "r47frames: %s: cannot read\n", capture_path.c_str());
        return 1;
    }
    if (!host::read_capture(text, events, error)) {
        std::fprintf(stderr, "r47frames: %s: %s\n", capture_path.c_str(), error.c_str());
        return 1;
    }
    std::vector<frames::SentFrame> sent;
    if (!log_path.empty()) {
        if (!slurp(log_path, text)) {
            std::fprintf(stderr, "r47frames: %s: cannot read\n", log_path.c_str());
            return 1;
        }
        if (!frames::read_flood_log(text, sent, error)) {
            std::fprintf(stderr, "r47frames: %s: %s\n", log_path.c_str(), error.c_str());
            return 1;
        }
    }
    text.clear();
    text.shrink_to_fit();

    // The program reads and writes its settings file in the directory it runs in: a fresh one.
    std::string dir_template = (fs::temp_directory_path() / "r47frames-XXXXXX").string();
    if (!mkdtemp(dir_template.data())) {
        std::fprintf(stderr, "r47frames: cannot make a working directory\n");
        return 1;
    }
    fs::path here = fs::current_path();
    frames::Watch watch;
    bool started = frames::watch_capture(events, port, dir_template, watch, error);
    fs::current_path(here);
    std::error_code ec;
    fs::remove_all(dir_template, ec);
    if (!started) {
        std::fprintf(stderr, "r47frames: %s\n", error.c_str());
        return 1;
    }
    report_watch(watch);
    if (log_path.empty()) return 0;
    frames::Tally tally;
    if (!frames::tally_flood(sent, watch, tally)) {
        std::fprintf(stderr, "r47frames: the bytes the terminal took are not in the flood log\n");
        return 1;
    }
    report_tally(tally);
    return 0;
}
