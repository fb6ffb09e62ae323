// A watcher process for the supervisor's tests, started by a copy of the real terminal in place
// of r47clcd-watch. R47_TEST_WATCHER says how it behaves once it runs under its sandbox:
//   report  says each report and page on standard error ("report screen 26 link up", "page ...")
//   spin    loops in a callback with the heartbeat going (a loop that comes round: busy)
//   hang    stops in a callback and ignores SIGTERM (no heartbeat, and a hung end)
//   grow    allocates and touches memory without end
//   crash   writes through a null pointer after its first report
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/watch/child.h"

namespace {

using namespace r47::host;
using namespace r47::host::watch;

class Misbehaving final : public ChildWatcher {
  public:
    explicit Misbehaving(std::string mode) : mode_(std::move(mode)) {}

    void report(const PassReport& r, std::uint32_t dropped) override {
        if (mode_ == "report")
            std::fprintf(stderr, "report screen %u link %s selector %u dropped %u\n", r.screen,
                         r.link_up ? "up" : "down", r.selector, dropped);
        if (mode_ == "crash") {
            volatile int* nowhere = nullptr;
            *nowhere = 1;
        }
        if (mode_ == "hang") {
            signal(SIGTERM, SIG_IGN);
            sigset_t term;
            sigemptyset(&term);
            sigaddset(&term, SIGTERM);
            sigprocmask(SIG_UNBLOCK, &term, nullptr);
            while (true) poll(nullptr, 0, -1);
        }
    }
    void page(const PageView& page) override {
        if (mode_ == "report" && page.changed_count == 1)
            std::fprintf(stderr, "page %dx%d changed %d,%d-%d,%d\n", page.width, page.height,
                         page.changed[0].x0, page.changed[0].y0, page.changed[0].x1,
                         page.changed[0].y1);
    }
    int poll_timeout_ms() override { return mode_ == "spin" || mode_ == "grow" ? 0 : -1; }
    void polled(std::span<const pollfd>) override {
        if (mode_ == "grow") {
            // 8 MB a round, every page touched.
            char* block = static_cast<char*>(std::malloc(8 << 20));
            if (block != nullptr) std::memset(block, 1, 8 << 20);
            blocks_.push_back(block);
            usleep(20'000);
        }
    }

  private:
    std::string mode_;
    std::vector<char*> blocks_;
};

}  // namespace

int main() {
    std::string error;
    auto channel = ChildChannel::open(error);
    if (!channel) {
        child_report(error);
        return exit_settings;
    }
    const char* mode = std::getenv("R47_TEST_WATCHER");
    Misbehaving w(mode != nullptr ? mode : "report");
    if (!lock_down(Sandbox{}, error)) {
        child_report(error);
        return exit_settings;
    }
    return run_child(*channel, w);
}
