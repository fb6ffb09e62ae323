#include "host/environment.h"

#include <algorithm>
#include <cstdlib>

namespace r47::host {

namespace {

// The table is indexed by Var: a row out of place would give a variable another's name.
constexpr bool in_order() {
    for (std::size_t i = 0; i < variable_count; ++i)
        if (static_cast<std::size_t>(variables[i].var) != i) return false;
    return true;
}
static_assert(in_order(), "the rows of variables[] follow the order of Var");

// No screen is 64 times the page's width; a larger number is a typing slip.
constexpr long largest_scale = 64;

// The help's first column: the names, and at least two blanks up to the text.
constexpr std::size_t name_column = 28;

}  // namespace

const char* env_value(Var v) {
    const char* value = std::getenv(name_of(v).c_str());
    return value != nullptr && *value != '\0' ? value : nullptr;
}

std::string value_or_fallback(Var v) {
    const char* value = env_value(v);
    return value != nullptr ? std::string(value) : std::string(variable(v).fallback);
}

std::string environment_help() {
    std::string out;
    for (std::size_t i = 0; i < variable_count; ++i) {
        std::string names(variables[i].name);
        while (i + 1 < variable_count && variables[i + 1].help == variables[i].help)
            names += ", " + std::string(variables[++i].name);
        names.resize(std::max(names.size() + 2, name_column), ' ');
        std::string_view help = variables[i].help;
        out += "  " + names;
        for (std::size_t start = 0;;) {
            const std::size_t end = help.find('\n', start);
            out += std::string(help.substr(start, end - start)) + "\n";
            if (end == std::string_view::npos) break;
            out += std::string(2 + name_column, ' ');
            start = end + 1;
        }
    }
    return out;
}

bool parse_port(std::string_view text, int& port) {
    if (text.empty() || text.size() > 5) return false;
    int p = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        p = p * 10 + (c - '0');
    }
    if (p < 1 || p > 65535) return false;
    port = p;
    return true;
}

bool parse_scale(const std::string& text, WindowScale& scale) {
    if (text == "fit") {
        scale = {0, true, false};
        return true;
    }
    if (text == "panel") {
        scale = {0, false, true};
        return true;
    }
    const char* v = text.c_str();
    char* end = nullptr;
    const long s = std::strtol(v, &end, 10);
    if (end == v || *end != '\0' || s < 1 || s > largest_scale) return false;
    scale = {static_cast<int>(s), false, false};
    return true;
}

bool parse_yes_no(std::string_view text, bool& yes) {
    if (text != "1" && text != "0") return false;
    yes = text == "1";
    return true;
}

bool parse_size(const std::string& text, std::uint64_t& bytes) {
    const char* v = text.c_str();
    char* end = nullptr;
    const unsigned long long n = std::strtoull(v, &end, 10);
    int shift = 0;
    if (end != v && *end != '\0' && end[1] == '\0') {
        shift = *end == 'K' || *end == 'k' ? 10 : *end == 'M' ? 20 : *end == 'G' ? 30 : -1;
        if (shift > 0) ++end;
    }
    if (end == v || *end != '\0' || *v == '-' || (shift > 0 && n > (~0ull >> shift))) return false;
    bytes = static_cast<std::uint64_t>(n) << shift;
    return true;
}

bool is_one_of(Var v, std::string_view text) {
    std::string_view words = variable(v).words;
    while (!words.empty()) {
        const std::size_t blank = words.find(' ');
        if (words.substr(0, blank) == text) return true;
        if (blank == std::string_view::npos) break;
        words.remove_prefix(blank + 1);
    }
    return false;
}

}  // namespace r47::host
