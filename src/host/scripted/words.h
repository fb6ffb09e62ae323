// Reading the line-oriented texts of scenarios and captures: blanks trimmed, one word at a time.
#pragma once

#include <string_view>

namespace r47::host {

inline std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Cuts the first word (up to a blank) off s.
inline std::string_view take_word(std::string_view& s) {
    s = trim(s);
    std::size_t end = 0;
    while (end < s.size() && s[end] != ' ' && s[end] != '\t') ++end;
    std::string_view word = s.substr(0, end);
    s = trim(s.substr(end));
    return word;
}

}  // namespace r47::host
