#include "host/scripted/scenario.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/fd.h"
#include "host/scripted/words.h"

namespace r47::host {

namespace {

// The part of a line before a # that is not inside double quotes.
std::string_view strip_comment(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == '#' && !quoted) return line.substr(0, i);
    }
    return line;
}

bool parse_number(std::string_view s, double& out) {
    if (s.empty()) return false;
    // from_chars for double is not everywhere yet; a plain decimal is all a duration needs.
    double v = 0, scale = 0;
    for (char c : s) {
        if (c == '.' && scale == 0) {
            scale = 1;
        } else if (c >= '0' && c <= '9') {
            if (scale == 0) {
                v = v * 10 + (c - '0');
            } else {
                scale /= 10;
                v += (c - '0') * scale;
            }
        } else {
            return false;
        }
    }
    out = v;
    return v < 1e9;
}

// "500 ms", "2 s", "1.5 s", "10 ticks" (the number and the unit may also be written together).
bool parse_duration(std::string_view s, Duration& d, std::string& error) {
    s = trim(s);
    std::size_t digits = 0;
    while (digits < s.size() && ((s[digits] >= '0' && s[digits] <= '9') || s[digits] == '.'))
        ++digits;
    std::string_view number = s.substr(0, digits), unit = trim(s.substr(digits));
    double v = 0;
    if (!parse_number(number, v)) {
        error = "'" + std::string(s) + "' is not a duration (like 500 ms, 2 s or 10 ticks)";
        return false;
    }
    d = Duration{};
    if (unit == "ms") {
        d.ms = v;
    } else if (unit == "s") {
        d.ms = v * 1000;
    } else if (unit == "tick" || unit == "ticks") {
        if (v != std::floor(v)) {
            error = "a count of ticks is a whole number";
            return false;
        }
        d.in_ticks = true;
        d.ticks = static_cast<std::uint32_t>(v);
        d.ms = v * tick_ms;
    } else {
        error = "'" + std::string(s) + "' is not a duration (like 500 ms, 2 s or 10 ticks)";
        return false;
    }
    return true;
}

bool parse_count(std::string_view s, std::uint32_t& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc{} && end == s.data() + s.size();
}

// "F1" to "F4" as 1 to 4, else 0.
int key_number(std::string_view s) {
    if (s.size() == 2 && s[0] == 'F' && s[1] >= '1' && s[1] <= '4') return s[1] - '0';
    return 0;
}

// Splits off a trailing "within DURATION".
std::string_view split_within(std::string_view s, std::string_view& limit) {
    std::size_t at = s.rfind("within");
    if (at == std::string_view::npos || (at > 0 && s[at - 1] != ' ' && s[at - 1] != ',')) {
        limit = {};
        return s;
    }
    limit = trim(s.substr(at + 6));
    return trim(s.substr(0, at));
}

bool parse_expectation(std::string_view s, Expectation& e, std::string& error) {
    e = Expectation{};
    std::string_view first = take_word(s);
    if (first == "status" || first == "status:") {
        e.kind = Expectation::Kind::status;
        // Comma-separated parts: "selector N", "Fn down", "Fn up", "no key down".
        while (!s.empty()) {
            std::size_t comma = s.find(',');
            std::string_view part = trim(s.substr(0, comma));
            s = comma == std::string_view::npos ? std::string_view{} : trim(s.substr(comma + 1));
            std::string_view word = take_word(part);
            std::uint32_t n = 0;
            if (word == "selector" && parse_count(part, n) && n <= 4) {
                e.selector = static_cast<std::int8_t>(n);
            } else if (int k = key_number(word); k != 0 && (part == "down" || part == "up")) {
                e.keys_named |= static_cast<std::uint8_t>(1 << (k - 1));
                if (part == "down")
                    e.keys_down |= static_cast<std::uint8_t>(1 << (k - 1));
                else
                    e.keys_down &= static_cast<std::uint8_t>(~(1 << (k - 1)));
            } else if (word == "no" && part == "key down") {
                e.keys_named = 0x0F;
                e.keys_down = 0;
            } else {
                error = "'" + std::string(word) + (part.empty() ? "" : " ") + std::string(part) +
                        "' is not part of a status (selector 0-4, F1-F4 down or up, no key down)";
                return false;
            }
        }
        return true;
    }
    int k = key_number(first);
    std::string_view what = take_word(s);
    if (k != 0 && s.empty() && (what == "pressed" || what == "released")) {
        e.kind = what == "pressed" ? Expectation::Kind::pressed : Expectation::Kind::released;
        e.key = static_cast<std::uint8_t>(k);
        return true;
    }
    error = "expect what? (status ..., or F1-F4 pressed or released)";
    return false;
}

bool parse_types(std::string_view s, std::vector<char>& types, std::string& error) {
    types.clear();
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == ',') continue;
        if (payload_length(c) == 0) {
            error = std::string("'") + c + "' is not a frame type (U, V, W, X or Y)";
            return false;
        }
        types.push_back(c);
    }
    if (types.empty()) {
        error = "send which frames? (U, V, W, X, Y, or bytes ...)";
        return false;
    }
    return true;
}

bool parse_hex_bytes(std::string_view s, std::vector<std::uint8_t>& bytes, std::string& error) {
    bytes.clear();
    while (!s.empty()) {
        std::string_view word = take_word(s);
        if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X'))
            word.remove_prefix(2);
        unsigned v = 0;
        auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v, 16);
        if (word.empty() || word.size() > 2 || ec != std::errc{} ||
            end != word.data() + word.size()) {
            error = "'" + std::string(word) + "' is not a byte in hexadecimal (00 to FF)";
            return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    if (bytes.empty()) {
        error = "send bytes needs at least one byte";
        return false;
    }
    return true;
}

// One line into a step; repeat and end are handled by the caller.
bool parse_step(std::string_view rest, std::string_view word, Step& step, std::string& error) {
    if (word == "set") {
        step.kind = Step::Kind::set;
        step.text = std::string(rest);
        // Check the assignments now, so that a mistake is found before anything is sent.
        Image scratch{};
        return apply_fields(scratch, rest, error);
    }
    if (word == "add") {
        step.kind = Step::Kind::add;
        std::string_view name = take_word(rest);
        step.field = find_field(name);
        if (!step.field) {
            error = "unknown field '" + std::string(name) + "'";
            return false;
        }
        step.text = std::string(rest);
        Image scratch{};
        if (!add_to_field(scratch, *step.field, rest, error) && error.find("range") == error.npos) {
            error = std::string(name) + ": " + error;
            return false;
        }
        error.clear();
        return true;
    }
    if (word == "send") {
        std::string_view copy = rest;
        if (take_word(copy) == "bytes") {
            step.kind = Step::Kind::send_bytes;
            return parse_hex_bytes(copy, step.bytes, error);
        }
        std::size_t every = rest.find("every");
        if (every != std::string_view::npos) {
            step.kind = Step::Kind::send_every;
            if (!parse_duration(rest.substr(every + 5), step.duration, error)) return false;
            if (step.duration.ms <= 0) {
                error = "the period of a repeated send must be more than 0";
                return false;
            }
            return parse_types(rest.substr(0, every), step.types, error);
        }
        step.kind = Step::Kind::send;
        return parse_types(rest, step.types, error);
    }
    if (word == "stop") {
        step.kind = Step::Kind::stop;
        if (!rest.empty()) error = "stop takes nothing after it";
        return rest.empty();
    }
    if (word == "wait") {
        step.kind = Step::Kind::wait;
        return parse_duration(rest, step.duration, error);
    }
    if (word == "expect") {
        step.kind = Step::Kind::expect;
        std::string_view limit;
        std::string_view what = split_within(rest, limit);
        step.duration.ms = 5000;
        if (!limit.empty() && !parse_duration(limit, step.duration, error)) return false;
        return parse_expectation(what, step.expectation, error);
    }
    if (word == "say") {
        step.kind = Step::Kind::say;
        if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') {
            error = "say takes a text in double quotes";
            return false;
        }
        step.text = std::string(rest.substr(1, rest.size() - 2));
        return true;
    }
    error = "unknown step '" + std::string(word) + "'";
    return false;
}

bool takes_time(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        if (s.kind == Step::Kind::wait && s.duration.ms > 0) return true;
        if (s.kind == Step::Kind::expect) return true;
        if (s.kind == Step::Kind::repeat && takes_time(s.body)) return true;
    }
    return false;
}

}  // namespace

bool Expectation::matches(const TerminalMessage& m) const {
    switch (kind) {
        case Kind::status:
            return m.kind == TerminalMessage::Kind::status &&
                   (selector < 0 || m.selector == selector) &&
                   (m.keys_down & keys_named) == keys_down;
        case Kind::pressed:
            return m.kind == TerminalMessage::Kind::pressed && m.key == key;
        case Kind::released:
            return m.kind == TerminalMessage::Kind::released && m.key == key;
    }
    return false;
}

std::string Expectation::text() const {
    if (kind != Kind::status)
        return "F" + std::to_string(key) + (kind == Kind::pressed ? " pressed" : " released");
    std::vector<std::string> parts;
    if (selector >= 0) parts.push_back("selector " + std::to_string(selector));
    if (keys_named == 0x0F && keys_down == 0) {
        parts.push_back("no key down");
    } else {
        for (int k = 0; k < 4; ++k)
            if (keys_named & (1 << k))
                parts.push_back("F" + std::to_string(k + 1) +
                                (keys_down & (1 << k) ? " down" : " up"));
    }
    std::string out = "status";
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : " ") + parts[i];
    return out;
}

bool read_input_file(const std::string& path, std::string& text, std::string& error) {
    // Non-blocking, so that a FIFO is refused instead of waited on.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || fstat(fd.get(), &st) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "cannot read " + path + ": " +
                (S_ISDIR(st.st_mode) ? "it is a directory" : "not a regular file");
        return false;
    }
    auto too_large = [&] {
        error = "cannot read " + path + ": larger than " + std::to_string(max_input_bytes >> 20) +
                " MB, more than any scenario or capture";
        return false;
    };
    if (static_cast<std::uint64_t>(st.st_size) > max_input_bytes) return too_large();
    text.clear();
    char buf[65536];
    for (;;) {
        if (text.size() > max_input_bytes) return too_large();
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

bool parse_scenario(std::string_view text, Scenario& scenario, std::string& error) {
    scenario.steps.clear();
    // The open repeat blocks, innermost last, each with the line it began on.
    std::vector<std::vector<Step>*> open{&scenario.steps};
    std::vector<int> open_lines;
    int line_number = 0;
    while (!text.empty()) {
        ++line_number;
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        std::string_view rest = trim(strip_comment(line));
        if (rest.empty()) continue;
        std::string_view word = take_word(rest);
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(line_number) + ": " + why;
            return false;
        };
        if (word == "repeat") {
            // Nesting is bounded: every depth is a level of the runner's (and the steps') own
            // recursion, and no scenario a person writes goes near it.
            if (open.size() > max_repeat_depth)
                return fail("repeat blocks nested deeper than " + std::to_string(max_repeat_depth));
            Step step;
            step.kind = Step::Kind::repeat;
            step.line = line_number;
            if (!rest.empty() && (!parse_count(rest, step.count) || step.count == 0))
                return fail("repeat takes a count of 1 or more, or nothing for ever");
            open.back()->push_back(std::move(step));
            open.push_back(&open.back()->back().body);
            open_lines.push_back(line_number);
            continue;
        }
        if (word == "end") {
            if (!rest.empty()) return fail("end takes nothing after it");
            if (open.size() == 1) return fail("end without repeat");
            open.pop_back();
            // A block that loops for ever and takes no time would hold the line and never end.
            const Step& block = open.back()->back();
            if (block.count == 0 && !takes_time(block.body))
                return fail("a repeat without a count needs a wait or an expect in it");
            open_lines.pop_back();
            continue;
        }
        Step step;
        step.line = line_number;
        std::string why;
        if (!parse_step(rest, word, step, why)) return fail(why);
        open.back()->push_back(std::move(step));
    }
    if (open.size() > 1) {
        error = "line " + std::to_string(open_lines.back()) + ": repeat without end";
        return false;
    }
    return true;
}

namespace {

class Runner {
  public:
    Runner(ScenarioLink& link, Image& image, const RunLimits& limits)
        : link_(link), image_(image), limits_(limits), start_ms_(link.now_ms()) {}

    bool run(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            if (link_.stopped()) return true;
            current_ = &step;
            if (!within_limits(step) || !run_step(step)) return false;
        }
        return true;
    }

    std::string error;

  private:
    // Counts one action and says whether the run may go on.
    bool within_limits(const Step& step) {
        if (over_) return false;
        double now = link_.now_ms();
        ++actions_;
        ++still_actions_;
        std::string why;
        if (limits_.max_actions != 0 && actions_ > limits_.max_actions)
            why = "more than " + std::to_string(limits_.max_actions) +
                  " steps and frames sent; the run ends here";
        else if (limits_.max_actions_at_one_time != 0 &&
                 still_actions_ > limits_.max_actions_at_one_time)
            why = "more than " + std::to_string(limits_.max_actions_at_one_time) +
                  " steps without a wait or an expect between them; the run ends here";
        else if (limits_.max_ms != 0 && now - start_ms_ > limits_.max_ms)
            why = "more than " + duration_text({limits_.max_ms, 0, false}) +
                  " of scenario time; the run ends here";
        if (why.empty()) return true;
        over_ = true;
        return fail(step, why);
    }

    bool fail(const Step& step, const std::string& why) {
        error = "line " + std::to_string(step.line) + ": " + why;
        return false;
    }

    void send_types(const std::vector<char>& types) {
        for (char t : types) link_.send(build_frame(image_, t));
    }

    // Lets time pass until the deadline, sending the repeated frames when they come due and
    // keeping what the terminal says for the expect steps. Returns at the first message when
    // stop_at_message is set.
    bool pass_time(double deadline, bool stop_at_message, TerminalMessage& message) {
        while (!link_.stopped()) {
            double now = link_.now_ms();
            if (limits_.max_ms != 0 && now - start_ms_ > limits_.max_ms)
                return !within_limits(*current_);
            if (!every_types_.empty() && now >= next_every_) {
                if (!within_limits(*every_step_)) return false;
                send_types(every_types_);
                next_every_ += every_ms_;
                if (next_every_ < now) next_every_ = now + every_ms_;
                continue;
            }
            if (now >= deadline) return false;
            double until = deadline;
            if (!every_types_.empty() && next_every_ < until) until = next_every_;
            if (link_.next_message(until, message)) {
                if (stop_at_message) return true;
                heard(message);
            }
        }
        return false;
    }

    void heard(const TerminalMessage& m) {
        // Enough for any expect step; a scenario that never expects must not grow without end.
        if (heard_.size() == 256) heard_.pop_front();
        heard_.push_back(m);
    }

    bool expect(const Step& step) {
        const Expectation& e = step.expectation;
        while (!heard_.empty()) {
            TerminalMessage m = heard_.front();
            heard_.pop_front();
            if (e.matches(m)) return true;
            missed_.push_back(describe(m));
        }
        double deadline = link_.now_ms() + step.duration.ms;
        TerminalMessage m;
        while (pass_time(deadline, true, m)) {
            if (over_) return false;
            if (e.matches(m)) {
                missed_.clear();
                return true;
            }
            missed_.push_back(describe(m));
        }
        if (over_) return false;
        if (link_.stopped()) return true;
        std::string why = "expected " + e.text() + " within " + duration_text(step.duration) +
                          ", the terminal sent ";
        if (missed_.empty()) why += "nothing";
        // The last few are the ones that tell what went wrong.
        std::size_t from = missed_.size() > 6 ? missed_.size() - 6 : 0;
        for (std::size_t i = from; i < missed_.size(); ++i)
            why += (i > from ? "; " : "") + missed_[i];
        missed_.clear();
        return fail(step, why);
    }

    static std::string duration_text(const Duration& d) {
        char buf[32];
        if (d.in_ticks)
            std::snprintf(buf, sizeof buf, "%u ticks", d.ticks);
        else if (d.ms >= 1000)
            std::snprintf(buf, sizeof buf, "%g s", d.ms / 1000);
        else
            std::snprintf(buf, sizeof buf, "%g ms", d.ms);
        return buf;
    }

    bool run_step(const Step& step) {
        std::string why;
        TerminalMessage m;
        switch (step.kind) {
            case Step::Kind::set:
                if (!apply_fields(image_, step.text, why)) return fail(step, why);
                return true;
            case Step::Kind::add:
                if (!add_to_field(image_, *step.field, step.text, why))
                    return fail(step, std::string(step.field->name) + ": " + why);
                return true;
            case Step::Kind::send:
                send_types(step.types);
                return true;
            case Step::Kind::send_bytes:
                link_.send(step.bytes);
                return true;
            case Step::Kind::send_every:
                every_step_ = &step;
                every_types_ = step.types;
                every_ms_ = step.duration.ms;
                next_every_ = link_.now_ms();
                pass_time(next_every_, false, m);  // the first round goes out now
                return !over_;
            case Step::Kind::stop:
                every_types_.clear();
                return true;
            case Step::Kind::wait:
                still_actions_ = 0;
                pass_time(link_.now_ms() + step.duration.ms, false, m);
                if (over_) return false;
                link_.waited(step);
                return true;
            case Step::Kind::expect:
                still_actions_ = 0;
                return expect(step);
            case Step::Kind::say:
                link_.say(step.text);
                return true;
            case Step::Kind::repeat:
                for (std::uint32_t i = 0; step.count == 0 || i < step.count; ++i) {
                    if (link_.stopped()) return true;
                    // Each round counts, so that rounds of an empty body end at a limit too.
                    if ((i > 0 && !within_limits(step)) || !run(step.body) || over_) return false;
                }
                return true;
        }
        return true;
    }

    ScenarioLink& link_;
    Image& image_;
    RunLimits limits_;
    double start_ms_ = 0;
    std::uint64_t actions_ = 0;
    std::uint64_t still_actions_ = 0;  // since the last wait or expect
    bool over_ = false;                // a limit was reached: everything unwinds
    const Step* every_step_ = nullptr;
    const Step* current_ = nullptr;  // the step being run, for messages
    std::vector<char> every_types_;
    double every_ms_ = 0;
    double next_every_ = 0;
    std::deque<TerminalMessage> heard_;
    std::vector<std::string> missed_;
};

}  // namespace

bool run_scenario(const Scenario& scenario, ScenarioLink& link, Image& image, std::string& error,
                  const RunLimits& limits) {
    Runner runner(link, image, limits);
    if (runner.run(scenario.steps) && runner.error.empty()) return true;
    error = runner.error;
    return false;
}

}  // namespace r47::host
