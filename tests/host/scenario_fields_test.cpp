// Fields by name into the state image and back, whole frames, and the terminal's messages in
// words. The frames go through the terminal's own receiver and message application, so a wrong
// offset or checksum shows up as a wrong byte in the terminal's state image.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "host/scripted/fields.h"
#include "link/state_image.h"
#include "protocol/protocol.h"

namespace r47::test {

using host::Image;

struct FieldCase {
    const char* assignment;
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
    const char* read_back;
};

const FieldCase field_cases[] = {
    {"screen_number 26", 277, {26}, "26"},
    {"cursor 0xFF", 281, {255}, "255"},
    {"FV 123.456", 416, {0x01, 0xE2, 0x40}, "123.456"},
    {"FV -0.5", 416, {0xFF, 0xFE, 0x0C}, "-0.500"},
    {"FV 12", 416, {0x00, 0x2E, 0xE0}, "12.000"},
    {"position_value -8388.608", 283, {0x80, 0x00, 0x00}, "-8388.608"},
    {"last_value 8388.607", 286, {0x7F, 0xFF, 0xFF}, "8388.607"},
    {"F2 4660", 423, {0x12, 0x34}, "4660"},
    {"FINC 65535", 427, {0xFF, 0xFF}, "65535"},
    {"INCL -128", 422, {0x80}, "-128"},
    {"INCR -1", 424, {0xFF}, "-1"},
    {"setup_number 1234", 295, {0x00, 0x04, 0xD2}, "1234"},
    {"screen_flags 0b01000001", 289, {0x41}, "0x41"},
    {"caution_flags = 1", 290, {0x01}, "0x01"},
    {"P17 in", 354, {1}, "in"},
    {"P25 off", 368, {0}, "off"},
    {"P48 Z TCHIN PZ", 394, {50}, "Z TCHIN PZ"},
    {"P49 5", 395, {5}, "5"},
    {"group_slot_3 AB", 227, {13}, "AB"},
    {"SPE1 schnell", 237, {1}, "schnell"},
    {"Oo3 100", 447, {100}, "100"},
    {"P4 -3", 333, {0xFD}, "-3"},
    {"time_box_enable 1", 133, {1}, "1"},
    {"diag_line_1 \"Während, 1\"",
     298,
     {'W', 0x84, 'h', 'r', 'e', 'n', 'd', ',', ' ', '1', 0},
     "\"Während, 1\""},
};

TEST(ScenarioFields, SetReadBackAndRoundTrip) {
    for (const auto& c : field_cases) {
        SCOPED_TRACE(c.assignment);
        Image image{};
        std::string error;
        ASSERT_TRUE(host::apply_fields(image, c.assignment, error)) << error;
        EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + c.offset,
                                            image.begin() + c.offset + c.bytes.size()),
                  c.bytes);
        // Nothing outside the field moved.
        const host::Field* f = nullptr;
        for (const auto& field : host::fields())
            if (field.offset == c.offset && std::string(c.assignment).starts_with(field.name))
                f = &field;
        ASSERT_NE(f, nullptr);
        std::size_t width = host::encoding_width(f->encoding);
        for (std::size_t i = 0; i < image.size(); ++i)
            if (i < c.offset || i >= c.offset + width) {
                ASSERT_EQ(image[i], 0) << "offset " << i;
            }
        EXPECT_EQ(host::field_text(image, *f), c.read_back);
        // What is read back sets the same bytes again.
        Image again{};
        ASSERT_TRUE(host::set_field(again, *f, host::field_text(image, *f), error)) << error;
        EXPECT_EQ(again, image);
    }
}

TEST(ScenarioFields, BadAssignmentsSayWhy) {
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"screen_numbr 26", "unknown field 'screen_numbr'"},
        {"cursor 256", "cursor: 256 is out of range 0 to 255"},
        {"cursor -1", "cursor: -1 is out of range 0 to 255"},
        {"INCL 128", "INCL: 128 is out of range -128 to 127"},
        {"F1 65536", "F1: 65536 is out of range 0 to 65535"},
        {"FV 1.2345", "FV: '1.2345' is not a number with up to three decimals"},
        {"FV 8388.608", "FV: 8388.608 is out of range -8388.608 to 8388.607"},
        {"FV 1.", "FV: '1.' is not a number with up to three decimals"},
        {"cursor 7x", "cursor: '7x' is not a number"},
        {"cursor", "cursor has no value"},
        {"cursor 1,, FV 2", "an empty assignment (a stray comma?)"},
        {"P17 cm", "P17: 'cm' is not a number nor one of 'mm' 'in'"},
        {"diag_line_1 abc", "diag_line_1: a text goes in double quotes"},
        {"diag_line_1 \"abcdefghijklmnopq\"",
         "diag_line_1: \"abcdefghijklmnopq\" is longer than 16 characters"},
        {"diag_line_2 \"€\"", "diag_line_2: \"€\" has a character the terminal cannot show"},
    };
    for (const auto& c : cases) {
        Image image{};
        std::string error;
        EXPECT_FALSE(host::apply_fields(image, c.line, error)) << c.line;
        EXPECT_EQ(error, c.message) << c.line;
    }
}

TEST(ScenarioFields, NamesAreUniqueAndInsideTheReceivedBlocks) {
    std::set<std::string> names;
    for (const auto& f : host::fields()) {
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
        EXPECT_GE(f.offset, protocol::y_block) << f.name;
        EXPECT_LE(f.offset + host::encoding_width(f.encoding), link::StateImage::size) << f.name;
    }
}

TEST(ScenarioFields, FramesHaveTheirLengthAndAZeroByteSum) {
    Image image{};
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
    // Each type carries its own block, then (all but "Y") the common block.
    struct Case {
        char type;
        std::size_t length, own_block, own_length;
    } cases[] = {{'U', 141, 405, 52},
                 {'V', 164, 330, 75},
                 {'W', 141, 189, 52},
                 {'X', 141, 137, 52},
                 {'Y', 8, 129, 8}};
    for (const auto& c : cases) {
        auto frame = host::build_frame(image, c.type);
        ASSERT_EQ(frame.size(), c.length + 4) << c.type;
        EXPECT_EQ(frame[0], 0xAA);
        EXPECT_EQ(frame[1], static_cast<std::uint8_t>(c.type));
        EXPECT_EQ(frame[2], c.length);
        std::uint8_t sum = 0;
        for (auto b : frame) sum = static_cast<std::uint8_t>(sum + b);
        EXPECT_EQ(sum, 0) << c.type;
        for (std::size_t i = 0; i < c.length; ++i) {
            std::size_t from = i < c.own_length ? c.own_block + i : 241 + i - c.own_length;
            ASSERT_EQ(frame[3 + i], image[from]) << c.type << " data byte " << i;
        }
        // Read back into a fresh image: the blocks of the type, nothing else.
        Image back{};
        ASSERT_TRUE(host::take_frame(back, frame)) << c.type;
        EXPECT_EQ(host::build_frame(back, c.type), frame);
        frame.back() ^= 1;
        EXPECT_FALSE(host::take_frame(back, frame)) << c.type;
    }
    EXPECT_TRUE(host::build_frame(image, 'Z').empty());
    // The worked example: a "Y" frame of eight zero bytes.
    Image zero{};
    EXPECT_EQ(host::build_frame(zero, 'Y'),
              (std::vector<std::uint8_t>{0xAA, 0x59, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0xF5}));
    EXPECT_EQ(host::frame_bytes('U', nullptr, 0), (std::vector<std::uint8_t>{0xAA, 0x55, 0, 1}));
}

TEST(ScenarioMessages, TheTerminalsBytesInWords) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::vector<std::string> words;
    } cases[] = {
        {{0x0F, 0x03}, {"status: selector 2, no key down"}},
        {{0x0F, 0x95}, {"status: selector 4, F1 down, F3 down"}},
        {{0x0F, 0x61}, {"status: selector 0, F2 down, F4 down"}},
        {{0x6C, 0x03, 0x4C, 0x03}, {"F2 pressed", "F2 released"}},
        {{0x6C, 0x00, 0x6C, 0x01, 0x4C, 0x02}, {"F1 pressed", "F4 pressed", "F3 released"}},
        {{0x0F, 0x00}, {"stray bytes 0x0F 0x00"}},
        {{0x6C, 0x04}, {"stray bytes 0x6C 0x04"}},
        // A lost second byte: the reader is back in step at the next lead byte.
        {{0x6C, 0x0F, 0x01}, {"stray byte 0x6C", "status: selector 0, no key down"}},
        {{0x13, 0x4C, 0x01}, {"stray byte 0x13", "F4 released"}},
    };
    for (const auto& c : cases) {
        host::MessageReader reader;
        std::vector<std::string> words;
        host::TerminalMessage m;
        for (auto b : c.bytes)
            if (reader.feed(b, m)) words.push_back(host::describe(m));
        EXPECT_EQ(words, c.words);
    }
    for (std::uint8_t selector = 0; selector < 5; ++selector)
        for (std::uint8_t keys = 0; keys < 16; ++keys) {
            auto m = host::decode_message(0x0F, host::status_byte(selector, keys));
            ASSERT_EQ(m.kind, host::TerminalMessage::Kind::status);
            EXPECT_EQ(m.selector, selector);
            EXPECT_EQ(m.keys_down, keys);
        }
    EXPECT_EQ(host::status_byte(2, 0), 0x03);
    EXPECT_EQ(host::status_byte(4, 0b0101), 0x95);
}

}  // namespace r47::test
