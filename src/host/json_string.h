// The one writer of JSON strings, for everything the host sends to other programs as JSON (the
// plant publisher's topics, the live view's status).
#pragma once

#include <string>

namespace r47::host {

// A JSON string literal, quotes included, of UTF-8 text: the quote and the backslash escaped,
// a line feed as \n, every other control character (and DEL) as \u00XX. Bytes from 0x80 up are
// copied as they are: the texts are UTF-8 already (the terminal's own through utf8.h).
std::string json_string(const std::string& utf8);

}  // namespace r47::host
