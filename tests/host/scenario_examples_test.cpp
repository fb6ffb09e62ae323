// The example scenarios that come with the terminal read without a mistake, and those that
// expect nothing of the operator play to their end against the terminal itself, which then holds
// the state they left.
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

bool has_expect(const std::vector<host::Step>& steps) {
    for (const auto& s : steps)
        if (s.kind == host::Step::Kind::expect || has_expect(s.body)) return true;
    return false;
}

class ScenarioExample : public Powered, public ::testing::WithParamInterface<std::string> {};

}  // namespace

TEST_P(ScenarioExample, ReadsAndPlays) {
    std::ifstream in(std::string(R47_SOURCE_DIR) + "/scenarios/" + GetParam() + ".r47");
    std::stringstream text;
    text << in.rdbuf();
    host::Scenario scenario;
    std::string error;
    ASSERT_TRUE(host::parse_scenario(text.str(), scenario, error)) << error;
    if (has_expect(scenario.steps)) return;  // waits for a person at the terminal
    const char* argv[] = {"r47clcd"};
    int exit_code = 0;
    ASSERT_EQ(app::start(1, argv, exit_code), app::Started::running);
    TerminalLink link(h());
    host::Image image{};
    ASSERT_TRUE(host::run_scenario(scenario, link, image, error)) << error;
    EXPECT_EQ(link::state[link::screen_number], image[link::screen_number]);
    EXPECT_EQ(link::state[link::cursor], image[link::cursor]);
    EXPECT_EQ(link::comm_lost, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ScenarioExample, ::testing::ValuesIn(example_files()),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace r47::test
