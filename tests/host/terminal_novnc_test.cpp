// The live view's browser page needs noVNC's files, a package the terminal does not depend on:
// the start line says once whether the page is there, and the VNC view runs either way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/loopback.h"
#include "host/pty_pair.h"
#include "host/rfb_client.h"
#include "host/terminal_process.h"

namespace r47::test {
namespace {

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++n;
    return n;
}

TEST(TerminalNoVnc, TheStartLineSaysWhetherTheBrowserPageCanBeServed) {
#ifndef R47_HAVE_VIEW
    GTEST_SKIP() << "this build has no live view";
#endif
    if (access("/usr/share/novnc/core/rfb.js", R_OK) != 0)
        GTEST_SKIP() << "novnc is not installed (the case without it needs it hidden)";
    struct Case {
        bool hidden;  // the files hidden from the terminal (a mount namespace of its own)
        const char* says;
    };
    for (const Case& c : {Case{false, ", browser page on http://127.0.0.1:"},
                          Case{true,
                               "; the browser page is off: noVNC's files are not in "
                               "/usr/share/novnc (apt install --no-install-recommends novnc)"}}) {
        SCOPED_TRACE(c.hidden ? "hidden" : "installed");
        if (c.hidden && geteuid() != 0) GTEST_SKIP() << "hiding the files needs root";
        TempDir dir;
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        const int port = free_loopback_port();
        auto env = terminal_env(pty.slave_path(), "");
        env["R47CLCD_VIEW"] = std::to_string(port);
        env["R47CLCD_VIEW_HTTP"] = std::to_string(free_loopback_port());
        std::vector<std::string> argv = {terminal_binary()};
        if (c.hidden)
            argv = {"/usr/bin/unshare",
                    "-m",
                    "/bin/sh",
                    "-c",
                    "mount -t tmpfs none /usr/share/novnc && exec \"$0\"",
                    terminal_binary()};
        ChildProcess t(argv, env, dir.path(), "terminal");
        ASSERT_FALSE(await_status_pair(pty, 20000).empty()) << t.err();
        EXPECT_EQ(count_of(t.err(), c.says), 1) << t.err();
        EXPECT_EQ(count_of(t.err(), "view: VNC on 127.0.0.1:" + std::to_string(port)), 1)
            << t.err();
        // The VNC view itself listens all the same.
        const int s = connect_loopback(port);
        EXPECT_GE(s, 0);
        if (s >= 0) close(s);
    }
}

}  // namespace
}  // namespace r47::test
