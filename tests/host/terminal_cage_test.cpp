// The real terminal under a Wayland kiosk compositor (cage, headless), as the unprivileged user
// a kiosk runs it as, natively and through the compositor's X bridge; the picture read back from
// the compositor with grim.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <fstream>

#include "app/program.h"
#include "host/panel_page.h"
#include "host/pty_pair.h"
#include "host/scripted/scripted_host.h"
#include "host/terminal_process.h"
#include "host/x_display.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace r47::test {

namespace {

using Picture = std::vector<std::uint32_t>;

// The user the compositor runs as: cage refuses to run as root, so a test run as root makes
// (once) a system user without a home for it.
constexpr const char* kiosk_user = "r47kiosk";

bool kiosk_account(uid_t& uid, gid_t& gid, std::string& why) {
    if (geteuid() != 0) {
        uid = geteuid();
        gid = getegid();
        return true;
    }
    if (getpwnam(kiosk_user) == nullptr) {
        std::string add =
            std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") +
            kiosk_user + " >/dev/null 2>&1";
        if (std::system(add.c_str()) != 0 && getpwnam(kiosk_user) == nullptr) {
            why = "cannot make the user the compositor runs as";
            return false;
        }
    }
    const passwd* p = getpwnam(kiosk_user);
    if (p == nullptr) return false;
    uid = p->pw_uid;
    gid = p->pw_gid;
    return true;
}

// The first non-black pixel, row after row: the panel's top left corner.
bool first_lit(const Picture& p, int width, int& x, int& y) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] != 0) {
            x = static_cast<int>(i % static_cast<std::size_t>(width));
            y = static_cast<int>(i / static_cast<std::size_t>(width));
            return true;
        }
    }
    return false;
}

class CageTerminal {
  public:
    CageTerminal(const std::string& driver, uid_t uid, gid_t gid) : uid_(uid), gid_(gid) {
        // The compositor's user owns its runtime directory, the terminal's directory and line.
        given_ = chown(runtime_.path().c_str(), uid, gid) == 0 &&
                 chmod(runtime_.path().c_str(), 0700) == 0 &&
                 chown(work_.path().c_str(), uid, gid) == 0 &&
                 chown(pty_.slave_path().c_str(), uid, gid) == 0;
        auto env = terminal_env(pty_.slave_path(), "");
        env["SDL_VIDEODRIVER"] = driver;
        env["R47CLCD_SCALE"] = "1";
        env["XDG_RUNTIME_DIR"] = runtime_.path();
        env["WLR_BACKENDS"] = "headless";
        env["WLR_LIBINPUT_NO_DEVICES"] = "1";
        env["WLR_RENDERER"] = "pixman";
        // Two outputs side by side: on one, the headless back end scans a window that covers
        // the output straight out, past the compositing that screenshots read (a real display
        // cannot scan out a shared-memory buffer and composites it).
        env["WLR_HEADLESS_OUTPUTS"] = "2";
        std::vector<std::string> argv = {"/usr/bin/setpriv",
                                         "--reuid=" + std::to_string(uid),
                                         "--regid=" + std::to_string(gid),
                                         "--clear-groups",
                                         "cage",
                                         "-s",
                                         "--",
                                         "/bin/sh",
                                         "-c",
                                         "\"$0\"; echo $? >exit_code",
                                         terminal_binary()};
        cage_ = std::make_unique<ChildProcess>(argv, env, work_.path(), "cage");
    }
    ~CageTerminal() { kill_compositor(15000); }

    bool ok() const { return given_ && pty_.ok() && !runtime_.path().empty(); }
    PtyPair& pty() { return pty_; }
    ChildProcess& cage() { return *cage_; }

    // The compositor's whole picture, as grim reads it.
    Picture screenshot(int& width, int& height) const {
        std::string cmd = "/usr/bin/setpriv --reuid=" + std::to_string(uid_) +
                          " --regid=" + std::to_string(gid_) +
                          " --clear-groups env XDG_RUNTIME_DIR=" + runtime_.path() +
                          " WAYLAND_DISPLAY=wayland-0 timeout 20 grim -t ppm - 2>/dev/null";
        return parse_ppm(capture(cmd), width, height);
    }

    // The compositor goes away; the terminal, its only client, ends by itself then. Returns
    // the terminal's exit code, or -1 if it did not end within timeout_ms.
    int kill_compositor(int timeout_ms) {
        if (cage_ && cage_->running()) {
            cage_->signal(SIGKILL);
            cage_->wait_exit(5000);
        }
        std::int64_t until = monotonic_ns() + std::int64_t{timeout_ms} * 1'000'000;
        std::string code;
        while ((code = read_text(work_.path() + "/exit_code")).empty() && monotonic_ns() < until) {
            timespec pause{0, 50'000'000};
            nanosleep(&pause, nullptr);
        }
        return code.empty() ? -1 : std::atoi(code.c_str());
    }
    std::string file(const std::string& name) const { return read_text(work_.path() + "/" + name); }

  private:
    uid_t uid_;
    gid_t gid_;
    TempDir runtime_, work_;
    PtyPair pty_;
    std::unique_ptr<ChildProcess> cage_;
    bool given_ = false;
};

}  // namespace

TEST(TerminalUnderCage, ThePanelShowsNativelyAndThroughTheXBridge) {
    for (const char* tool : {"cage", "grim", "Xwayland", "setpriv"})
        if (!on_path(tool) && access((std::string("/usr/bin/") + tool).c_str(), X_OK) != 0)
            GTEST_SKIP() << tool << " is not installed";
    uid_t uid = 0;
    gid_t gid = 0;
    std::string why;
    ASSERT_TRUE(kiosk_account(uid, gid, why)) << why;
    Picture page = settled_page();
    int px = 0, py = 0;
    ASSERT_TRUE(first_lit(page, 640, px, py));
    for (const char* driver : {"wayland", "x11"}) {
        SCOPED_TRACE(driver);
        CageTerminal t(driver, uid, gid);
        ASSERT_TRUE(t.ok());
        ASSERT_FALSE(await_status_pair(t.pty(), 30000).empty()) << t.cage().err();
        // The soft keys and the dial, 1:1, where the panel's corner says the page is.
        bool same = false;
        std::string seen = "no picture";
        for (int attempt = 0; attempt < 60 && !same; ++attempt) {
            int w = 0, h = 0;
            Picture shot = t.screenshot(w, h);
            int sx = 0, sy = 0;
            if (!shot.empty() && first_lit(shot, w, sx, sy)) {
                int ox = sx - px, oy = sy - py;  // the page's origin on the screen
                same = ox >= 0 && oy >= 0 && ox + 640 <= w && oy + 480 <= h;
                for (int y = 120; y < 360 && same; ++y)
                    for (int x = 368; x < 600 && same; ++x)
                        same = shot[static_cast<std::size_t>(oy + y) * w + ox + x] ==
                               page[static_cast<std::size_t>(y) * 640 + x];
                seen = "the picture differs from the panel's";
            } else if (!shot.empty()) {
                seen = "a black screen";
            }
            if (!same) {
                timespec pause{0, 250'000'000};
                nanosleep(&pause, nullptr);
            }
        }
        EXPECT_TRUE(same) << seen << "\n" << t.cage().err();
        std::string err = t.cage().err();
        EXPECT_NE(err.find(std::string("display ") + driver), std::string::npos) << err;
        EXPECT_EQ(err.find("cannot show"), std::string::npos) << err;
        // The compositor gone: the terminal ends in order, with the code of a display gone.
        EXPECT_EQ(t.kill_compositor(15000), 4) << t.cage().err();
        EXPECT_EQ(t.file("R47CLCD.CFG"), std::string(1, '\0'));
    }
}

}  // namespace r47::test
