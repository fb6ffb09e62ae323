#include "host/json_string.h"

#include <cstdio>

namespace r47::host {

std::string json_string(const std::string& utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                if (b < 0x20 || b == 0x7F) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", b);
                    out += esc;
                } else {
                    out.push_back(c);
                }
        }
    }
    return out + "\"";
}

}  // namespace r47::host
