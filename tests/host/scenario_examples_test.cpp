// The example scenarios that come with the terminal read without a mistake, and those that
// expect nothing of the terminal play to their end on a silent line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/scripted/scenario.h"

namespace r47::test {

namespace {

// Nobody at the far end; time passes as asked.
class SilentLink : public host::ScenarioLink {
public:
    double now = 0;
    std::size_t frames = 0;
    void send(const std::vector<std::uint8_t>&) override { ++frames; }
    double now_ms() override { return now; }
    bool next_message(double deadline, host::TerminalMessage&) override {
        if (deadline > now) now = deadline;
        return false;
    }
    void say(std::string_view) override {}
};

bool has_expect(const std::vector<host::Step>& steps) {
    for (const auto& s : steps)
        if (s.kind == host::Step::Kind::expect || has_expect(s.body)) return true;
    return false;
}

}  // namespace

TEST(ScenarioExamples, ReadAndPlay) {
    std::size_t seen = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(R47_SOURCE_DIR) + "/scenarios")) {
        if (entry.path().extension() != ".r47") continue;
        ++seen;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        host::Scenario scenario;
        std::string error;
        ASSERT_TRUE(host::parse_scenario(text.str(), scenario, error)) << error;
        if (has_expect(scenario.steps)) continue;
        SilentLink link;
        host::Image image{};
        EXPECT_TRUE(host::run_scenario(scenario, link, image, error)) << error;
        EXPECT_GT(link.frames, 0u);
    }
    EXPECT_GT(seen, 0u);
}

}  // namespace r47::test
