#include "tally.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "host/capture/capture_writer.h"
#include "link/receiver.h"

namespace r47::frames {

namespace {

// A stretch of the received bytes that lies unbroken in what the simulator wrote.
struct Segment {
    std::size_t received = 0;  // first index in the received bytes
    std::size_t written = 0;   // ... and where that byte is in the written ones
    std::size_t length = 0;
};

// Bytes the simulator's frames put onto the line, in order, and where each frame begins.
struct Line {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> frame_start;  // one a frame, and the end behind the last
};

Line line_of(const std::vector<SentFrame>& sent) {
    Line l;
    for (const auto& f : sent) {
        l.frame_start.push_back(l.bytes.size());
        l.bytes.insert(l.bytes.end(), f.sent.begin(),
                       f.sent.begin() + static_cast<long>(f.written));
    }
    l.frame_start.push_back(l.bytes.size());
    return l;
}

// Whether the received bytes from `at` on lie over the written ones from `from` on: the next
// kilobyte (or what is left) agrees but for the few bytes a scrub may have changed.
bool in_step(const Line& line, const std::vector<std::uint8_t>& r, std::size_t at,
             std::size_t from) {
    const auto& w = line.bytes;
    std::size_t n = std::min<std::size_t>({1024, r.size() - at, w.size() - from});
    std::size_t differ = 0;
    for (std::size_t k = 0; k < n && differ <= 4; ++k) differ += r[at + k] != w[from + k];
    return differ <= 4 && (n == r.size() - at || n == 1024);
}

// Where the received bytes from `at` on next lie over the written ones, from `from` on. The
// flood's frames are mostly zeros, so a piece that matches must go on matching.
std::size_t find(const Line& line, const std::vector<std::uint8_t>& r, std::size_t at,
                 std::size_t from) {
    std::size_t n = std::min<std::size_t>(64, r.size() - at);
    auto key_begin = r.begin() + static_cast<long>(at);
    std::boyer_moore_horspool_searcher searcher(key_begin, key_begin + static_cast<long>(n));
    auto hit = line.bytes.begin() + static_cast<long>(from);
    for (;;) {
        hit = std::search(hit, line.bytes.end(), searcher);
        if (hit == line.bytes.end()) return std::string::npos;
        std::size_t j = static_cast<std::size_t>(hit - line.bytes.begin());
        if (in_step(line, r, at, j)) return j;
        ++hit;
    }
}

// Lays the received bytes over the written ones. A byte that differs with the bytes around it in
// step (the recorder's scrub of password digits changes up to four in a frame) is counted as
// differing; a longer disagreement is bytes that never arrived, and the two are brought back in
// step where the received bytes occur again.
bool align(const Line& line, const std::vector<std::uint8_t>& r, std::vector<Segment>& segments,
           Tally& t) {
    if (r.empty()) return false;
    std::size_t j = find(line, r, 0, 0);
    if (j == std::string::npos) return false;
    const auto& w = line.bytes;
    segments.push_back({0, j, 0});
    t.bytes_before = j;
    std::size_t i = 0;
    while (i < r.size()) {
        if (j < w.size() && r[i] == w[j]) {
            ++i, ++j;
            continue;
        }
        std::size_t span =
            std::min<std::size_t>({32, r.size() - i, w.size() - std::min(j, w.size())});
        std::size_t differ = 0;
        for (std::size_t k = 0; k < span; ++k) differ += r[i + k] != w[j + k];
        if (span > 0 && differ <= 4) {
            ++t.bytes_differing;
            ++i, ++j;
            continue;
        }
        std::size_t again = find(line, r, i, j);
        if (again == std::string::npos) return false;
        segments.back().length = i - segments.back().received;
        t.bytes_lost_between += again - j;
        j = again;
        segments.push_back({i, j, 0});
    }
    segments.back().length = i - segments.back().received;
    t.bytes_after = w.size() - j;
    return true;
}

// The segment holding received index i.
const Segment& segment_of(const std::vector<Segment>& segments, std::size_t i) {
    auto it = std::upper_bound(segments.begin(), segments.end(), i,
                               [](std::size_t v, const Segment& s) { return v < s.received; });
    return *(it - 1);
}

std::size_t written_at(const std::vector<Segment>& segments, std::size_t i) {
    const Segment& s = segment_of(segments, i);
    return s.written + (i - s.received);
}

// The frame whose bytes hold written position p.
std::size_t frame_at(const Line& line, std::size_t p) {
    auto it = std::upper_bound(line.frame_start.begin(), line.frame_start.end(), p);
    return static_cast<std::size_t>(it - line.frame_start.begin()) - 1;
}

}  // namespace

double chance_in_place(int damaged) {
    if (damaged < 1) return 0;
    // Each spoilt byte adds a change that is any of the 255 non-zero values mod 256, all alike;
    // the chance p(d) that d of them add up to 0 is (1 - p(d-1)) / 255, p(1) = 0.
    return (1.0 - std::pow(-1.0 / 255.0, damaged - 1)) / 256.0;
}

bool tally_flood(const std::vector<SentFrame>& sent, const Watch& watch, Tally& t) {
    t = Tally{};
    Line line = line_of(sent);
    t.bytes_written = line.bytes.size();
    t.bytes_received = watch.received.size();
    t.sent = sent.size();
    for (const auto& f : sent) {
        if (!f.whole())
            ++t.not_whole;
        else if (f.damaged)
            ++t.damaged;
        else
            ++t.intact;
    }
    std::vector<Segment> segments;
    t.aligned = align(line, watch.received, segments, t);
    if (!t.aligned) return false;

    // The checksum decisions. Those made on an intact frame, start to end, are kept by the
    // frame's start, with the delivery that came of them.
    std::vector<std::size_t> delivery_of(watch.decisions.size(), std::string::npos);
    for (std::size_t k = 0; k < watch.deliveries.size(); ++k)
        delivery_of[watch.deliveries[k].decision] = k;
    std::vector<std::pair<std::size_t, std::size_t>> intact_taken;  // received start, decision
    for (std::size_t k = 0; k < watch.decisions.size(); ++k) {
        const Decision& d = watch.decisions[k];
        const Segment& s = segment_of(segments, d.start);
        bool one_stretch = d.end < s.received + s.length;
        std::size_t ws = written_at(segments, d.start), we = ws + (d.end - d.start);
        std::size_t f = frame_at(line, ws);
        bool own_ends = one_stretch && f < sent.size() && sent[f].whole() &&
                        ws == line.frame_start[f] && we + 1 == line.frame_start[f + 1];
        if (own_ends && sent[f].damaged == 0) {
            ++t.decisions_intact;
            if (!d.good)
                ++t.decisions_intact_bad;
            else
                intact_taken.emplace_back(d.start, k);
        } else if (own_ends) {
            ++t.decisions_in_place;
            if (sent[f].damaged == 1) ++t.decisions_in_place_single;
            t.expected_in_place += chance_in_place(sent[f].damaged);
            if (d.good) ++t.corrupt_accepted_in_place;
        } else {
            ++t.decisions_shifted;
            t.expected_shifted += 1.0 / 256.0;
            if (d.good) ++t.corrupt_accepted_shifted;
        }
    }

    // Every intact frame: outside the reception, accepted (and applied), or why not.
    for (std::size_t f = 0; f < sent.size(); ++f) {
        if (!sent[f].intact()) continue;
        std::size_t a = line.frame_start[f], b = line.frame_start[f + 1];  // [a, b)
        const Segment* in = nullptr;
        for (const auto& s : segments)  // few: one unless bytes went missing
            if (a >= s.written && b <= s.written + s.length) in = &s;
        if (!in) {
            if (a < segments.front().written)
                ++t.intact_before;
            else if (b > segments.back().written + segments.back().length)
                ++t.intact_after;
            else
                ++t.intact_unexplained;  // across bytes that went missing
            continue;
        }
        ++t.intact_received;
        std::size_t ra = in->received + (a - in->written);
        auto hit = std::lower_bound(intact_taken.begin(), intact_taken.end(),
                                    std::make_pair(ra, std::size_t{0}));
        if (hit != intact_taken.end() && hit->first == ra) {
            ++t.intact_accepted;
            const Delivery& d = watch.deliveries[delivery_of[hit->second]];
            // The capture holds a password prompt's digits scrubbed: compare what the scrub leaves.
            std::vector<std::uint8_t> built = sent[f].intended;
            host::scrub_password_frame(built.data(), static_cast<int>(built.size()));
            if (d.bytes != built) ++t.intact_accepted_bytes_differ;
            if (d.applied) ++t.intact_applied;
            continue;
        }
        if (watch.state_before[ra] == link::rx_idle) {
            auto silence = std::upper_bound(watch.silences.begin(), watch.silences.end(), ra);
            if (silence != watch.silences.end() && *silence <= ra + (b - a))
                ++t.intact_given_up_in_silence;
            else
                ++t.intact_unexplained;
            continue;
        }
        // The receiver was inside a frame: the one it began last.
        auto begun = std::lower_bound(watch.starts.begin(), watch.starts.end(), ra);
        std::size_t from = begun == watch.starts.begin() ? 0 : *(begun - 1);
        std::size_t wf = written_at(segments, from);
        if (line.frame_start[frame_at(line, wf)] == wf)
            ++t.swallowed_by_header;
        else
            ++t.swallowed_by_false_start;
    }
    return true;
}

}  // namespace r47::frames
