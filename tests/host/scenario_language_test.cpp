// The scenario language: what a technician may write, what is refused with its line number, and
// what a scenario puts on the line and when, on a link with a virtual clock.
#include <gtest/gtest.h>

#include <deque>

#include "host/scripted/scenario.h"
#include "protocol/protocol.h"

namespace r47::test {

using host::Image;
using host::Scenario;

// A line whose far end answers from a script: each message at its virtual time.
class FakeLink : public host::ScenarioLink {
  public:
    struct Sent {
        double at;
        std::vector<std::uint8_t> bytes;
    };
    struct Answer {
        double at;
        std::uint8_t first, second;
    };
    std::vector<Sent> sent;
    std::deque<Answer> answers;
    std::vector<std::string> said;
    double now = 0;

    void send(const std::vector<std::uint8_t>& bytes) override { sent.push_back({now, bytes}); }
    double now_ms() override { return now; }
    bool next_message(double deadline, host::TerminalMessage& m) override {
        if (!answers.empty() && answers.front().at <= deadline) {
            if (answers.front().at > now) now = answers.front().at;
            m = host::decode_message(answers.front().first, answers.front().second);
            answers.pop_front();
            return true;
        }
        if (deadline > now) now = deadline;
        return false;
    }
    void say(std::string_view text) override { said.emplace_back(text); }

    // Frame types and times, for comparing.
    std::vector<std::pair<double, char>> frames() const {
        std::vector<std::pair<double, char>> out;
        for (const auto& s : sent) out.push_back({s.at, static_cast<char>(s.bytes[1])});
        return out;
    }
};

bool play(const char* text, FakeLink& link, Image& image, std::string& error) {
    Scenario scenario;
    if (!host::parse_scenario(text, scenario, error)) return false;
    return host::run_scenario(scenario, link, image, error);
}

TEST(ScenarioLanguage, MistakesAreNamedWithTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"set screen_number 26\nset cursr 3\n", "line 2: unknown field 'cursr'"},
        {"# a comment\n\nset cursor 300", "line 3: cursor: 300 is out of range 0 to 255"},
        {"send Z", "line 1: 'Z' is not a frame type (U, V, W, X or Y)"},
        {"send", "line 1: send which frames? (U, V, W, X, Y, or bytes ...)"},
        {"send bytes AA 5G", "line 1: '5G' is not a byte in hexadecimal (00 to FF)"},
        {"send bytes AA 100", "line 1: '100' is not a byte in hexadecimal (00 to FF)"},
        {"send U every 0 ms", "line 1: the period of a repeated send must be more than 0"},
        {"wait 5", "line 1: '5' is not a duration (like 500 ms, 2 s or 10 ticks)"},
        {"wait 5 min", "line 1: '5 min' is not a duration (like 500 ms, 2 s or 10 ticks)"},
        {"wait 1.5 ticks", "line 1: a count of ticks is a whole number"},
        {"repeat 3\n  wait 1 s\n", "line 1: repeat without end"},
        {"repeat 0\nend", "line 1: repeat takes a count of 1 or more, or nothing for ever"},
        {"wait 1 s\nend", "line 2: end without repeat"},
        {"repeat\n  send U\nend",
         "line 3: a repeat without a count needs a wait or an expect in it"},
        {"expect F5 pressed", "line 1: expect what? (status ..., or F1-F4 pressed or released)"},
        {"expect F2 held", "line 1: expect what? (status ..., or F1-F4 pressed or released)"},
        {"expect status selector 5",
         "line 1: 'selector 5' is not part of a status (selector 0-4, F1-F4 down or up, no key "
         "down)"},
        {"expect F1 pressed within soon",
         "line 1: 'soon' is not a duration (like 500 ms, 2 s or 10 ticks)"},
        {"add FV 0.0001", "line 1: FV: '0.0001' is not a number with up to three decimals"},
        {"add diag_line_1 1", "line 1: diag_line_1: cannot add to a text"},
        {"say hello", "line 1: say takes a text in double quotes"},
        {"stop now", "line 1: stop takes nothing after it"},
        {"jump 3", "line 1: unknown step 'jump'"},
    };
    for (const auto& c : cases) {
        Scenario scenario;
        std::string error;
        EXPECT_FALSE(host::parse_scenario(c.text, scenario, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(ScenarioLanguage, FramesGoOutWhenTheScenarioSays) {
    FakeLink link;
    Image image{};
    std::string error;
    ASSERT_TRUE(play(R"(
        set screen_number 26, cursor 1      # the P program list
        send U Y
        wait 100 ms
        send U every 250 ms
        repeat 2
            wait 500 ms
            add cursor 1
        end
        stop
        wait 2 s
        send bytes AA 55 00 01
    )",
                     link, image, error))
        << error;
    std::vector<std::pair<double, char>> want = {{0, 'U'},   {0, 'Y'},   {100, 'U'},  {350, 'U'},
                                                 {600, 'U'}, {850, 'U'}, {1100, 'U'}, {3100, 'U'}};
    EXPECT_EQ(link.frames(), want);
    EXPECT_EQ(link.now, 3100);
    // Each repeated frame carries the state of its moment; a frame due at the end of a wait goes
    // out before the next step changes the state.
    std::vector<int> cursors;
    for (std::size_t i = 2; i < 7; ++i) cursors.push_back(link.sent[i].bytes[3 + 52 + 40]);
    EXPECT_EQ(cursors, (std::vector<int>{1, 1, 1, 2, 2}));
    EXPECT_EQ(link.sent.back().bytes, (std::vector<std::uint8_t>{0xAA, 0x55, 0x00, 0x01}));
    EXPECT_EQ(image[protocol::cursor], 3);
    EXPECT_EQ(image[protocol::screen_number], 26);
}

TEST(ScenarioLanguage, WaitsInTicksAreTicksOfThePcTimer) {
    FakeLink link;
    Image image{};
    std::string error;
    ASSERT_TRUE(play("wait 91 ticks", link, image, error)) << error;
    EXPECT_NEAR(link.now, 91 * 54.9254, 0.01);
}

TEST(ScenarioLanguage, ExpectFindsTheMessageOrSaysWhatCameInstead) {
    struct Case {
        const char* expect;
        bool met;
        const char* error;
    } cases[] = {
        {"expect status", true, ""},
        {"expect status selector 2", true, ""},
        {"expect status: selector 2, no key down", false,
         "line 1: expected status selector 2, no key down within 5 s, the terminal sent status: "
         "selector 2, F1 down; F2 pressed; stray bytes 0x0F 0x00"},
        {"expect status F1 down, F3 up", true, ""},
        {"expect F2 pressed within 2 s", true, ""},
        {"expect F2 pressed within 500 ms", false,
         "line 1: expected F2 pressed within 500 ms, the terminal sent status: selector 2, F1 "
         "down"},
        {"expect F4 released within 3 ticks", false,
         "line 1: expected F4 released within 3 ticks, the terminal sent nothing"},
    };
    for (const auto& c : cases) {
        FakeLink link;
        link.answers = {{100, 0x0F, 0x83}, {1000, 0x6C, 0x03}, {1200, 0x0F, 0x00}};
        if (std::string(c.expect).find("F4") != std::string::npos) link.answers.clear();
        Image image{};
        std::string error;
        EXPECT_EQ(play(c.expect, link, image, error), c.met) << c.expect;
        EXPECT_EQ(error, c.error) << c.expect;
    }
}

TEST(ScenarioLanguage, MessagesHeardDuringAWaitCountForTheNextExpect) {
    FakeLink link;
    link.answers = {{300, 0x6C, 0x00}, {400, 0x4C, 0x00}};
    Image image{};
    std::string error;
    ASSERT_TRUE(play(R"(
        wait 1 s
        say "now F1"
        expect F1 pressed within 0 ms
        expect F1 released within 0 ms
    )",
                     link, image, error))
        << error;
    EXPECT_EQ(link.said, std::vector<std::string>{"now F1"});
    EXPECT_EQ(link.now, 1000);
    // Each message satisfies one expect only.
    link.answers = {{1100, 0x6C, 0x00}};
    EXPECT_FALSE(play("expect F1 pressed\nexpect F1 pressed within 1 s", link, image, error));
    EXPECT_EQ(error, "line 2: expected F1 pressed within 1 s, the terminal sent nothing");
}

TEST(ScenarioLanguage, AnAddThatLeavesTheRangeStopsThePlay) {
    FakeLink link;
    Image image{};
    std::string error;
    EXPECT_FALSE(
        play("set cursor 254\nrepeat 3\n  add cursor 1\n  send U\nend", link, image, error));
    EXPECT_EQ(error, "line 3: cursor: 256 is out of range 0 to 255");
    EXPECT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(image[protocol::cursor], 255);
    ASSERT_TRUE(play("set position_value 1.5\nadd position_value -2.25", link, image, error))
        << error;
    EXPECT_EQ(host::field_text(image, *host::find_field("position_value")), "-0.750");
}

// A few hundred bytes of nested repeats ask for more than any run could give: a run on virtual
// time stops at its hour or its million actions, a run on the wall clock at a million steps
// with no wait among them, each naming the line where it stopped; what stays within the limits
// plays to its end.
TEST(ScenarioLanguage, ARunStopsAtItsLimits) {
    const char* years =
        "repeat 4000000000\n repeat 4000000000\n  repeat 4000000000\n   wait 1 s\n  end\n"
        " end\nend\n";
    const char* flood = "send U every 1 ms\nwait 7200 s\n";
    const char* busy = "repeat 4000000000\n repeat 4000000000\n  set cursor 1\n end\nend\n";
    const char* long_wait = "wait 100000 s\n";
    const char* empty =
        "repeat 4000000000\n repeat 4000000000\n  repeat 4000000000\n  end\n"
        " end\nend\n";
    struct Case {
        const char* name;
        const char* text;
        host::RunLimits limits;
        const char* error;  // empty: plays to its end
    };
    const Case cases[] = {
        {"nested waits on virtual time", years, host::virtual_time_limits,
         "line 4: more than 3600 s of scenario time; the run ends here"},
        {"one long wait on virtual time", long_wait, host::virtual_time_limits,
         "line 1: more than 3600 s of scenario time; the run ends here"},
        {"frames sent every millisecond", flood, host::virtual_time_limits,
         "line 1: more than 1000000 steps and frames sent; the run ends here"},
        {"a loop with no wait, virtual time", busy, host::virtual_time_limits,
         "line 3: more than 1000000 steps and frames sent; the run ends here"},
        {"rounds of an empty body", empty, host::wall_clock_limits,
         "line 3: more than 1000000 steps without a wait or an expect between them; the run "
         "ends here"},
        {"a loop with no wait, wall clock", busy, host::wall_clock_limits,
         "line 3: more than 1000000 steps without a wait or an expect between them; the run "
         "ends here"},
        {"waits on the wall clock have no time limit", "repeat 5000\n wait 1 s\nend\n",
         host::wall_clock_limits, ""},
        {"an hour of frames within the limits", "send U every 100 ms\nwait 3599 s\n",
         host::virtual_time_limits, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLink link;
        Image image{};
        Scenario scenario;
        std::string error;
        ASSERT_TRUE(host::parse_scenario(c.text, scenario, error)) << error << " in " << c.text;
        bool ok = host::run_scenario(scenario, link, image, error, c.limits);
        EXPECT_EQ(ok, *c.error == '\0') << error;
        EXPECT_EQ(error, ok ? std::string() : std::string(c.error));
    }
}

}  // namespace r47::test
