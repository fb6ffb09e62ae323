// Whatever a scenario file holds: the parser either refuses it naming a line, or gives steps
// that play to their end or to a limit on a line with a virtual clock, within small limits, so
// that nested repeats can neither hang nor exhaust the run.
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/scripted/scenario.h"
#include "protocol/protocol.h"

using namespace r47;

namespace {

// The far end on a virtual clock: time jumps to each deadline, and it never answers, except
// with a status now and then so that expect steps see messages.
class SilentLink : public host::ScenarioLink {
  public:
    void send(const std::vector<std::uint8_t>& bytes) override {
        if (bytes.size() < 4 || bytes[0] != protocol::frame_start) std::abort();
    }
    double now_ms() override { return now_; }
    bool next_message(double deadline, host::TerminalMessage& m) override {
        if (deadline < now_) std::abort();  // time never runs backwards
        double next_status = (static_cast<long long>(now_ / 3000) + 1) * 3000.0;
        if (next_status <= deadline) {
            now_ = next_status;
            m = host::decode_message(0x0F, 0x01);
            return true;
        }
        now_ = deadline;
        return false;
    }
    void say(std::string_view) override {}

  private:
    double now_ = 0;
};

constexpr host::RunLimits limits{600'000, 20'000, 20'000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    host::Scenario scenario;
    std::string error;
    if (!host::parse_scenario(text, scenario, error)) {
        if (error.rfind("line ", 0) != 0) std::abort();
        return 0;
    }
    SilentLink link;
    host::Image image{};
    if (!host::run_scenario(scenario, link, image, error, limits) && error.rfind("line ", 0) != 0)
        std::abort();
    return 0;
}
