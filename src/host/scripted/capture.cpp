#include "host/scripted/capture.h"

#include <charconv>
#include <cstdio>

#include "host/scripted/words.h"

namespace r47::host {

namespace {

constexpr const char* kind_words[] = {"rx", "tx", "tick", "key"};

// Milliseconds with up to three decimals.
bool parse_ms(std::string_view s, double& out) {
    std::uint64_t whole = 0, frac = 0;
    std::size_t dot = s.find('.');
    std::string_view w = s.substr(0, dot);
    std::string_view f = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
    if (w.empty() || w.size() > 12 || f.size() > 3 || (dot != std::string_view::npos && f.empty()))
        return false;
    auto r1 = std::from_chars(w.data(), w.data() + w.size(), whole);
    if (r1.ec != std::errc{} || r1.ptr != w.data() + w.size()) return false;
    if (!f.empty()) {
        auto r2 = std::from_chars(f.data(), f.data() + f.size(), frac);
        if (r2.ec != std::errc{} || r2.ptr != f.data() + f.size()) return false;
        for (std::size_t i = f.size(); i < 3; ++i) frac *= 10;
    }
    out = static_cast<double>(whole) + static_cast<double>(frac) / 1000.0;
    return true;
}

}  // namespace

std::string capture_header() {
    return "r47capture " + std::to_string(capture_version);
}

std::string capture_line(const CaptureEvent& event) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.3f ", event.ms);
    std::string out = buf;
    if (event.window != 0) out += "@" + std::to_string(event.window) + " ";
    out += kind_words[static_cast<int>(event.kind)];
    for (auto b : event.bytes) {
        std::snprintf(buf, sizeof buf, " %02X", b);
        out += buf;
    }
    return out;
}

bool read_capture(std::string_view text, std::vector<CaptureEvent>& events, std::string& error) {
    events.clear();
    int line_number = 0;
    bool header_seen = false;
    double last_ms = 0;
    while (!text.empty()) {
        ++line_number;
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        line = trim(line);
        if (line.empty()) continue;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(line_number) + ": " + why;
            return false;
        };
        if (!header_seen) {
            std::string_view rest = line;
            int version = 0;
            std::string_view v = (take_word(rest) == "r47capture") ? take_word(rest) : "";
            auto r = std::from_chars(v.data(), v.data() + v.size(), version);
            if (v.empty() || r.ec != std::errc{} || r.ptr != v.data() + v.size() || !rest.empty())
                return fail("not a link capture (it begins with \"r47capture 1\")");
            if (version > capture_version || version < 1)
                return fail("capture format version " + std::to_string(version) +
                            " is not one this reader knows (1)");
            header_seen = true;
            continue;
        }
        CaptureEvent event;
        std::string_view rest = line;
        std::string_view time = take_word(rest);
        if (!parse_ms(time, event.ms))
            return fail("'" + std::string(time) + "' is not a time in milliseconds");
        if (event.ms < last_ms) return fail("the time goes backwards");
        last_ms = event.ms;
        std::string_view kind = take_word(rest);
        if (!kind.empty() && kind[0] == '@') {
            auto w = kind.substr(1);
            auto r = std::from_chars(w.data(), w.data() + w.size(), event.window);
            if (w.empty() || r.ec != std::errc{} || r.ptr != w.data() + w.size() ||
                event.window == 0)
                return fail("'" + std::string(kind) + "' is not an interrupt window (@1 and up)");
            kind = take_word(rest);
        }
        bool known = false;
        for (int k = 0; k < 4; ++k)
            if (kind == kind_words[k]) {
                event.kind = static_cast<CaptureEvent::Kind>(k);
                known = true;
            }
        if (!known) return fail("'" + std::string(kind) + "' is not rx, tx, tick or key");
        while (!rest.empty()) {
            std::string_view word = take_word(rest);
            unsigned v = 0;
            auto r = std::from_chars(word.data(), word.data() + word.size(), v, 16);
            if (word.size() != 2 || r.ec != std::errc{} || r.ptr != word.data() + word.size())
                return fail("'" + std::string(word) + "' is not a byte in hexadecimal (00 to FF)");
            event.bytes.push_back(static_cast<std::uint8_t>(v));
        }
        if (event.kind == CaptureEvent::Kind::tick && !event.bytes.empty())
            return fail("a tick carries no bytes");
        if (event.kind != CaptureEvent::Kind::tick && event.bytes.empty())
            return fail(std::string(kind) + " without bytes");
        events.push_back(std::move(event));
    }
    if (!header_seen) {
        error = "line 1: not a link capture (it begins with \"r47capture 1\")";
        return false;
    }
    return true;
}

}  // namespace r47::host
