#include "flood_log.h"

#include <charconv>

namespace r47::frames {

namespace {

// The next blank-separated word of a line, or an empty view at its end.
std::string_view next_word(std::string_view& line) {
    std::size_t from = line.find_first_not_of(' ');
    if (from == std::string_view::npos) {
        line = {};
        return {};
    }
    std::size_t to = line.find(' ', from);
    std::string_view word = line.substr(from, to == std::string_view::npos ? line.npos : to - from);
    line = to == std::string_view::npos ? std::string_view{} : line.substr(to);
    return word;
}

template <typename T>
bool number(std::string_view word, T& out, int base = 10) {
    auto r = std::from_chars(word.data(), word.data() + word.size(), out, base);
    return r.ec == std::errc{} && r.ptr == word.data() + word.size();
}

bool read_line(std::string_view line, SentFrame& f) {
    std::string_view type;
    std::string_view damage;
    if (!number(next_word(line), f.seq)) return false;
    type = next_word(line);
    if (type.size() != 1) return false;
    f.type = type[0];
    if (!number(next_word(line), f.written)) return false;
    damage = next_word(line);
    if (damage.empty()) return false;
    for (std::string_view hex = next_word(line); !hex.empty(); hex = next_word(line)) {
        unsigned byte = 0;
        if (!number(hex, byte, 16) || byte > 0xFF) return false;
        f.intended.push_back(static_cast<std::uint8_t>(byte));
    }
    if (f.intended.size() < 4 || f.written > f.intended.size()) return false;
    f.sent = f.intended;
    if (damage == "-") return true;
    // position=byte,position=byte...
    while (!damage.empty()) {
        std::size_t comma = damage.find(',');
        std::string_view item = damage.substr(0, comma);
        damage = comma == std::string_view::npos ? std::string_view{} : damage.substr(comma + 1);
        std::size_t eq = item.find('=');
        std::size_t at = 0;
        unsigned byte = 0;
        if (eq == std::string_view::npos || !number(item.substr(0, eq), at) ||
            !number(item.substr(eq + 1), byte, 16) || at >= f.sent.size() || byte > 0xFF)
            return false;
        f.sent[at] = static_cast<std::uint8_t>(byte);
        ++f.damaged;
    }
    return f.damaged > 0;
}

}  // namespace

bool read_flood_log(std::string_view text, std::vector<SentFrame>& frames, std::string& error) {
    frames.clear();
    std::size_t line_number = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++line_number;
        if (line_number == 1) {
            if (line != "r47floodlog 1") {
                error = "line 1: not a flood log (r47floodlog 1)";
                return false;
            }
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        SentFrame f;
        if (!read_line(line, f) || f.seq != frames.size()) {
            error = "line " + std::to_string(line_number) + ": not a frame of the flood";
            return false;
        }
        frames.push_back(std::move(f));
    }
    if (line_number == 0) {
        error = "line 1: not a flood log (r47floodlog 1)";
        return false;
    }
    return true;
}

}  // namespace r47::frames
