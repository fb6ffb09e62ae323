// A strict little JSON reader for the tests: what a dashboard's parser takes (RFC 8259, no
// trailing commas, no comments), into a tree of values. A number stays a number only when it
// was written as one: the string "105.918" is a string here, as it is to a typed parser.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/utf8.h"

namespace r47::test {

struct Json {
    enum class Type { null, boolean, number, string, array, object };
    Type type = Type::null;
    bool b = false;
    double number = 0;
    std::string text;  // a string's value, or a number as written
    std::vector<Json> items;
    std::map<std::string, Json> members;

    bool is(Type t) const { return type == t; }
    bool has(const std::string& key) const { return members.count(key) != 0; }
    const Json& operator[](const std::string& key) const {
        static const Json none;
        auto it = members.find(key);
        return it == members.end() ? none : it->second;
    }

    // The whole text as one value, or false (with where it went wrong).
    static bool parse(const std::string& in, Json& out, std::string& error) {
        std::size_t at = 0;
        if (!value(in, at, out, error, 0)) return false;
        skip(in, at);
        if (at != in.size()) {
            error = "text after the value at " + std::to_string(at);
            return false;
        }
        return true;
    }

  private:
    static void skip(const std::string& in, std::size_t& at) {
        while (at < in.size() &&
               (in[at] == ' ' || in[at] == '\t' || in[at] == '\n' || in[at] == '\r'))
            ++at;
    }
    static bool fail(std::string& error, const char* what, std::size_t at) {
        error = std::string(what) + " at " + std::to_string(at);
        return false;
    }
    static bool literal(const std::string& in, std::size_t& at, const char* word) {
        const std::string w = word;
        if (in.compare(at, w.size(), w) != 0) return false;
        at += w.size();
        return true;
    }
    static bool string(const std::string& in, std::size_t& at, std::string& out,
                       std::string& error) {
        if (at >= in.size() || in[at] != '"') return fail(error, "expected a string", at);
        ++at;
        out.clear();
        while (at < in.size() && in[at] != '"') {
            const auto c = static_cast<unsigned char>(in[at]);
            if (c < 0x20) return fail(error, "a control character in a string", at);
            if (c != '\\') {
                out.push_back(in[at++]);
                continue;
            }
            if (++at >= in.size()) break;
            const char e = in[at++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out.push_back(e);
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'u': {
                    if (at + 4 > in.size()) return fail(error, "a short \\u", at);
                    const unsigned long cp = std::strtoul(in.substr(at, 4).c_str(), nullptr, 16);
                    at += 4;
                    host::append_utf8(out, static_cast<char32_t>(cp));
                    break;
                }
                default:
                    return fail(error, "an unknown escape", at - 1);
            }
        }
        if (at >= in.size()) return fail(error, "an unended string", at);
        ++at;
        return true;
    }
    static bool read_number(const std::string& in, std::size_t& at, Json& out, std::string& error) {
        const std::size_t start = at;
        auto digits = [&] {
            const std::size_t from = at;
            while (at < in.size() && in[at] >= '0' && in[at] <= '9') ++at;
            return at > from;
        };
        if (at < in.size() && in[at] == '-') ++at;
        if (at < in.size() && in[at] == '0') {
            ++at;
        } else if (!digits()) {
            return fail(error, "expected a value", start);
        }
        if (at < in.size() && in[at] == '.') {
            ++at;
            if (!digits()) return fail(error, "no digit after the point", at);
        }
        if (at < in.size() && (in[at] == 'e' || in[at] == 'E')) {
            ++at;
            if (at < in.size() && (in[at] == '+' || in[at] == '-')) ++at;
            if (!digits()) return fail(error, "no digit in the exponent", at);
        }
        out.type = Type::number;
        out.text = in.substr(start, at - start);
        out.number = std::strtod(out.text.c_str(), nullptr);
        return true;
    }
    static bool value(const std::string& in, std::size_t& at, Json& out, std::string& error,
                      int depth) {
        if (depth > 32) return fail(error, "nested too deep", at);
        skip(in, at);
        if (at >= in.size()) return fail(error, "expected a value", at);
        const char c = in[at];
        if (c == '{') {
            out.type = Type::object;
            ++at;
            skip(in, at);
            if (at < in.size() && in[at] == '}') {
                ++at;
                return true;
            }
            while (true) {
                skip(in, at);
                std::string key;
                if (!string(in, at, key, error)) return false;
                skip(in, at);
                if (at >= in.size() || in[at] != ':') return fail(error, "expected ':'", at);
                ++at;
                Json v;
                if (!value(in, at, v, error, depth + 1)) return false;
                if (out.members.count(key)) return fail(error, "a key twice", at);
                out.members[key] = std::move(v);
                skip(in, at);
                if (at < in.size() && in[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < in.size() && in[at] == '}') {
                    ++at;
                    return true;
                }
                return fail(error, "expected ',' or '}'", at);
            }
        }
        if (c == '[') {
            out.type = Type::array;
            ++at;
            skip(in, at);
            if (at < in.size() && in[at] == ']') {
                ++at;
                return true;
            }
            while (true) {
                Json v;
                if (!value(in, at, v, error, depth + 1)) return false;
                out.items.push_back(std::move(v));
                skip(in, at);
                if (at < in.size() && in[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < in.size() && in[at] == ']') {
                    ++at;
                    return true;
                }
                return fail(error, "expected ',' or ']'", at);
            }
        }
        if (c == '"') {
            out.type = Type::string;
            return string(in, at, out.text, error);
        }
        if (literal(in, at, "true")) {
            out.type = Type::boolean;
            out.b = true;
            return true;
        }
        if (literal(in, at, "false")) {
            out.type = Type::boolean;
            return true;
        }
        if (literal(in, at, "null")) return true;
        return read_number(in, at, out, error);
    }
};

}  // namespace r47::test
