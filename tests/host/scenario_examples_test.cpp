// The example scenarios that come with the terminal read without a mistake and play to their end
// against the terminal itself, which then holds the state they left; those that ask a person at
// the terminal for keys get them from the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixture.h"
#include "host/scripted/scenario.h"
#include "host/terminal_link.h"
#include "link/receiver.h"
#include "link/state_image.h"
#include "protocol/protocol.h"

namespace r47::test {

namespace {

std::vector<std::string> example_files() {
    std::vector<std::string> names;
    for (const auto& e :
         std::filesystem::directory_iterator(std::string(R47_SOURCE_DIR) + "/scenarios"))
        if (e.path().extension() == ".r47") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The person at the terminal that a scenario with expect steps talks to: does what each "say"
// asks, with the keys of the panel. What it does not understand it leaves, and the expect after
// it fails, so a changed example cannot pass by asking for nothing.
class Technician : public TerminalLink {
  public:
    using TerminalLink::TerminalLink;
    void say(std::string_view text) override {
        constexpr std::uint8_t f[] = {0x3B, 0x3C, 0x3D, 0x3E};  // F1-F4, set 1 make codes
        for (int k = 0; k < 4; ++k) {
            std::string key = "F" + std::to_string(k + 1);
            if (text.rfind("press and release " + key, 0) == 0)
                keys({f[k], static_cast<std::uint8_t>(f[k] | 0x80)});
        }
        if (text == "hold F1 and F2 together") keys({f[0], f[1]});
        if (text.rfind("let go, then turn the selector to position 4", 0) == 0) {
            keys({0xBB, 0xBC});
            for (int i = 0; i < 4; ++i) keys({0xE0, 0x4D, 0xE0, 0xCD});  // right arrow
        }
    }
};

class ScenarioExample : public Powered, public ::testing::WithParamInterface<std::string> {};

}  // namespace

TEST_P(ScenarioExample, ReadsAndPlays) {
    std::ifstream in(std::string(R47_SOURCE_DIR) + "/scenarios/" + GetParam() + ".r47");
    std::stringstream text;
    text << in.rdbuf();
    host::Scenario scenario;
    std::string error;
    ASSERT_TRUE(host::parse_scenario(text.str(), scenario, error)) << error;
    const char* argv[] = {"r47clcd"};
    int exit_code = 0;
    ASSERT_EQ(app::start(1, argv, exit_code), app::Started::running);
    // A scenario that waits for a person gets one (see Technician).
    Technician link(h());
    host::Image image{};
    ASSERT_TRUE(host::run_scenario(scenario, link, image, error)) << error;
    EXPECT_EQ(link::state[protocol::screen_number], image[protocol::screen_number]);
    EXPECT_EQ(link::state[protocol::cursor], image[protocol::cursor]);
    EXPECT_EQ(link::comm_lost, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ScenarioExample, ::testing::ValuesIn(example_files()),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace r47::test
