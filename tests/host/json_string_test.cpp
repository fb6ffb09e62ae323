// The one JSON string writer: every byte a strict reader takes back as it was written.
#include "host/json_string.h"

#include <gtest/gtest.h>

#include "host/json_value.h"

namespace r47::host {
namespace {

TEST(JsonString, EveryControlCharacterQuoteAndBackslashComesBack) {
    for (int b = 0; b < 0x80; ++b) {
        const std::string in = std::string("a") + static_cast<char>(b) + "z";
        const std::string out = json_string(in);
        SCOPED_TRACE(out);
        for (char c : out) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "raw in the literal";
        test::Json j;
        std::string error;
        ASSERT_TRUE(test::Json::parse(out, j, error)) << error;
        ASSERT_TRUE(j.is(test::Json::Type::string));
        EXPECT_EQ(j.text, in);
    }
    EXPECT_EQ(json_string(std::string("\0", 1)), R"("\u0000")");
    EXPECT_EQ(json_string("\x7F"), R"("\u007f")");
    EXPECT_EQ(json_string("\"\\\n\r"), R"("\"\\\n\u000d")");
    EXPECT_EQ(json_string(""), R"("")");
}

TEST(JsonString, BytesFromTheUpperHalfAreCopiedAsTheyAre) {
    // The texts are UTF-8 already; the writer neither checks nor mends them.
    EXPECT_EQ(json_string("Während"), "\"Während\"");
    EXPECT_EQ(json_string("\xEF\xBF\xBD"), "\"\xEF\xBF\xBD\"");
    EXPECT_EQ(json_string("\xC3"), "\"\xC3\"");
    EXPECT_EQ(json_string("\x84hrend"), "\"\x84hrend\"");
}

}  // namespace
}  // namespace r47::host
