// Link captures: written and read back to the same events, and refused with the line at fault.
#include <gtest/gtest.h>

#include "host/scripted/capture.h"

namespace r47::test {

using host::CaptureEvent;

TEST(ScenarioCapture, LinesReadBackToTheirEvents) {
    std::vector<CaptureEvent> events = {
        {0.0, CaptureEvent::Kind::rx, {0xAA, 0x59, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0xF5}},
        {3.112, CaptureEvent::Kind::tx, {0x0F, 0x01}},
        {54.925, CaptureEvent::Kind::tick, {}},
        {60.301, CaptureEvent::Kind::key, {0x3C}},
        {60.301, CaptureEvent::Kind::key, {0xE0, 0x4D}},
        {123456.789, CaptureEvent::Kind::tx, {0x6C, 0x03}},
    };
    std::string text = host::capture_header() + "\n# a session\n\n";
    for (const auto& e : events) text += host::capture_line(e) + "\n";
    EXPECT_EQ(host::capture_line(events[0]), "0.000 rx AA 59 08 00 00 00 00 00 00 00 00 F5");
    EXPECT_EQ(host::capture_line(events[2]), "54.925 tick");
    std::vector<CaptureEvent> back;
    std::string error;
    ASSERT_TRUE(host::read_capture(text, back, error)) << error;
    ASSERT_EQ(back.size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_DOUBLE_EQ(back[i].ms, events[i].ms) << i;
        EXPECT_EQ(back[i].kind, events[i].kind) << i;
        EXPECT_EQ(back[i].bytes, events[i].bytes) << i;
    }
}

TEST(ScenarioCapture, MistakesAreNamedWithTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "line 1: not a link capture (it begins with \"r47capture 1\")"},
        {"0.000 rx AA", "line 1: not a link capture (it begins with \"r47capture 1\")"},
        {"r47capture 2\n", "line 1: capture format version 2 is not one this reader knows (1)"},
        {"r47capture 1\n1.5 rx AA\n1.4 tx 0F 01", "line 3: the time goes backwards"},
        {"r47capture 1\n1.2345 tick", "line 2: '1.2345' is not a time in milliseconds"},
        {"r47capture 1\n-1 tick", "line 2: '-1' is not a time in milliseconds"},
        {"r47capture 1\n1 rx AA 5", "line 2: '5' is not a byte in hexadecimal (00 to FF)"},
        {"r47capture 1\n1 rx", "line 2: rx without bytes"},
        {"r47capture 1\n1 tick 00", "line 2: a tick carries no bytes"},
        {"r47capture 1\n# c\n1 beep", "line 3: 'beep' is not rx, tx, tick or key"},
    };
    for (const auto& c : cases) {
        std::vector<CaptureEvent> events;
        std::string error;
        EXPECT_FALSE(host::read_capture(c.text, events, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

}  // namespace r47::test
