// The real terminal in a window on a private X server (Xvfb), with the test as the controller on
// a pty: the set-up the window tests and the session tests share. Skipped cleanly on a machine
// without the X tools.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/pty_pair.h"
#include "host/terminal_process.h"
#include "host/x_display.h"

namespace r47::test {

class TerminalOnDisplay : public ::testing::Test {
  protected:
    // The private X server's screen; a test of how the window fits asks for another.
    virtual std::string screen() const { return "1024x768x24"; }

    void SetUp() override {
        std::string missing;
        if (!XDisplay::tools_present(missing)) GTEST_SKIP() << missing << " is not installed";
        x = std::make_unique<XDisplay>(screen());
        ASSERT_FALSE(x->name().empty()) << "Xvfb did not start";
        ASSERT_TRUE(pty.ok());
    }

    // Starts the terminal on the display against the pty, with these variables added to its
    // environment (an empty value removes one), and waits until it talks: `first` holds what it
    // sent until it had been quiet for settle_ms.
    void start_terminal(const std::map<std::string, std::string>& extra = {}, int settle_ms = 300) {
        auto env = terminal_env(pty.slave_path(), x->name());
        for (const auto& [k, v] : extra) env[k] = v;
        terminal = std::make_unique<ChildProcess>(std::vector<std::string>{terminal_binary()}, env,
                                                  dir.path(), "terminal");
        first = await_status_pair(pty, 20000, settle_ms);
        ASSERT_FALSE(first.empty()) << terminal->err();
    }

    // The terminal's window, once it is mapped; with the keyboard focus when `focused`.
    void find_window(bool focused = true) {
        window = x->find_window("r47clcd", 10000);
        ASSERT_NE(window, 0u) << "no window appeared";
        if (focused) {
            ASSERT_TRUE(x->focus(window, 10000)) << "the window did not take the focus";
        }
    }

    TempDir dir;
    PtyPair pty;
    std::unique_ptr<XDisplay> x;
    std::unique_ptr<ChildProcess> terminal;
    unsigned long window = 0;
    std::vector<std::uint8_t> first;  // what the terminal sent first
};

}  // namespace r47::test
