// The table of the R47CLCD_ variables and the parsers that read them.
#include "host/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace r47::host {
namespace {

TEST(Environment, ParsersTakeWhatTheySayAndRefuseTheRest) {
    struct Case {
        Parser parser;
        const char* text;
        bool ok;
        std::uint64_t value;  // the port, the scale (100 fit, 200 panel), 1/0, the bytes
    };
    const Case cases[] = {
        {Parser::port, "1", true, 1},
        {Parser::port, "5900", true, 5900},
        {Parser::port, "65535", true, 65535},
        {Parser::port, "00080", true, 80},
        {Parser::port, "0", false, 0},
        {Parser::port, "65536", false, 0},
        {Parser::port, "000080", false, 0},  // six digits
        {Parser::port, "", false, 0},
        {Parser::port, " 80", false, 0},
        {Parser::port, "+80", false, 0},
        {Parser::port, "80 ", false, 0},
        {Parser::port, "8o", false, 0},
        {Parser::scale, "1", true, 1},
        {Parser::scale, "64", true, 64},
        {Parser::scale, " +2", true, 2},  // as strtol reads it
        {Parser::scale, "fit", true, 100},
        {Parser::scale, "panel", true, 200},
        {Parser::scale, "0", false, 0},
        {Parser::scale, "65", false, 0},
        {Parser::scale, "2x", false, 0},
        {Parser::scale, "Fit", false, 0},
        {Parser::scale, "", false, 0},
        {Parser::yes_no, "1", true, 1},
        {Parser::yes_no, "0", true, 0},
        {Parser::yes_no, "yes", false, 0},
        {Parser::yes_no, "01", false, 0},
        {Parser::size, "0", true, 0},
        {Parser::size, "1000", true, 1000},
        {Parser::size, "4k", true, 4096},
        {Parser::size, "4K", true, 4096},
        {Parser::size, "256M", true, 256ull << 20},
        {Parser::size, "2G", true, 2ull << 30},
        {Parser::size, "17179869183G", true, 17179869183ull << 30},
        {Parser::size, "17179869184G", false, 0},  // past 64 bits
        {Parser::size, "4m", false, 0},
        {Parser::size, "4KB", false, 0},
        {Parser::size, "K", false, 0},
        {Parser::size, "-1", false, 0},
        {Parser::size, "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bool ok = false;
        std::uint64_t value = 0;
        switch (c.parser) {
            case Parser::port: {
                int port = 0;
                ok = parse_port(c.text, port);
                value = static_cast<std::uint64_t>(port);
                break;
            }
            case Parser::scale: {
                WindowScale s;
                ok = parse_scale(c.text, s);
                value = s.fit ? 100 : s.panel ? 200 : static_cast<std::uint64_t>(s.scale);
                break;
            }
            case Parser::yes_no: {
                bool yes = false;
                ok = parse_yes_no(c.text, yes);
                value = yes;
                break;
            }
            case Parser::size: {
                std::uint64_t bytes = 0;
                ok = parse_size(c.text, bytes);
                value = bytes;
                break;
            }
            default:
                FAIL();
        }
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
    EXPECT_TRUE(is_one_of(Var::mqtt_json, "strings"));
    EXPECT_TRUE(is_one_of(Var::view_scale, "2"));
    EXPECT_FALSE(is_one_of(Var::view_scale, "1 2"));
    EXPECT_FALSE(is_one_of(Var::mqtt_format, "jso"));
    EXPECT_FALSE(is_one_of(Var::mqtt_format, ""));
}

TEST(Environment, EveryFallbackIsAValueItsParserTakes) {
    std::set<std::string_view> names;
    for (const Variable& v : variables) {
        SCOPED_TRACE(v.name);
        EXPECT_TRUE(names.insert(v.name).second) << "twice in the table";
        EXPECT_EQ(v.name.substr(0, 8), "R47CLCD_");
        EXPECT_FALSE(v.help.empty());
        EXPECT_EQ(v.parser == Parser::one_of, !v.words.empty());
        if (v.fallback.empty()) continue;
        const std::string text(v.fallback);
        int port = 0;
        WindowScale scale;
        bool yes = false;
        std::uint64_t bytes = 0;
        switch (v.parser) {
            case Parser::port:
                EXPECT_TRUE(parse_port(text, port));
                break;
            case Parser::scale:
                EXPECT_TRUE(parse_scale(text, scale));
                break;
            case Parser::yes_no:
                EXPECT_TRUE(parse_yes_no(text, yes));
                break;
            case Parser::size:
                EXPECT_TRUE(parse_size(text, bytes));
                break;
            case Parser::one_of:
                EXPECT_TRUE(is_one_of(v.var, text));
                break;
            default:
                break;
        }
    }
}

TEST(Environment, AnEmptyValueIsNoValue) {
    setenv("R47CLCD_LOCK_DIR", "", 1);
    EXPECT_EQ(env_value(Var::lock_dir), nullptr);
    EXPECT_EQ(value_or_fallback(Var::lock_dir), "/run/lock");
    setenv("R47CLCD_LOCK_DIR", "/var/lock", 1);
    EXPECT_EQ(value_or_fallback(Var::lock_dir), "/var/lock");
    unsetenv("R47CLCD_LOCK_DIR");
}

}  // namespace
}  // namespace r47::host
