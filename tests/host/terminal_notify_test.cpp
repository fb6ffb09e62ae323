// The real terminal under a service manager that listens on its notification socket, as systemd
// does for a Type=notify unit: READY once the panel is on the screen, STATUS with the
// controller's link as it changes, and WATCHDOG while the main loop turns, at half the period the
// unit gives. Without the socket's variable nothing is sent.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/scripted/fields.h"
#include "host/terminal_on_display.h"

namespace r47::test {
namespace {

// A datagram socket in the test's folder: what systemd's NOTIFY_SOCKET is.
class NotifySocket {
  public:
    explicit NotifySocket(const std::string& path) : path_(path) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        if (path.size() >= sizeof a.sun_path) return;
        path.copy(a.sun_path, path.size());
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~NotifySocket() {
        if (fd_ >= 0) close(fd_);
        unlink(path_.c_str());
    }
    bool ok() const { return fd_ >= 0; }

    // Takes what arrives for up to timeout_ms, until at_least of the messages so far hold `want`
    // (several go in one message when they come together).
    bool await(const std::string& want, int timeout_ms, int at_least = 1) {
        std::int64_t until = monotonic_ns() + std::int64_t{timeout_ms} * 1'000'000;
        while (count(want) < at_least && monotonic_ns() < until) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n > 0) messages.emplace_back(buf, static_cast<std::size_t>(n));
        }
        return count(want) >= at_least;
    }
    int count(const std::string& what) const {
        int n = 0;
        for (const auto& m : messages)
            if (m.find(what) != std::string::npos) ++n;
        return n;
    }
    std::string all() const {
        std::string s;
        for (const auto& m : messages) s += "[" + m + "] ";
        return s;
    }

    std::vector<std::string> messages;

  private:
    std::string path_;
    int fd_ = -1;
};

class Notify : public TerminalOnDisplay {};

TEST_F(Notify, ReadyWithTheFirstPictureTheLinkAsItChangesAndTheWatchdogFed) {
    NotifySocket sd(dir.file("notify"));
    ASSERT_TRUE(sd.ok());
    // systemd's WatchdogSec=1 would give WATCHDOG_USEC=1000000: a feed every half second.
    start_terminal({{"NOTIFY_SOCKET", dir.file("notify")}, {"WATCHDOG_USEC", "1000000"}});
    ASSERT_TRUE(sd.await("READY=1", 10000)) << sd.all() << terminal->err();
    // From the start until the controller's first frame the screen shows the link lost.
    EXPECT_TRUE(sd.await("STATUS=panel up; controller link down", 2000)) << sd.all();
    // The controller speaks: the link comes up, said once.
    host::Image image{};
    std::int64_t until = monotonic_ns() + 3'000'000'000;
    bool up = false;
    while (!up && monotonic_ns() < until) {
        pty.send(host::build_frame(image, 'U'));
        up = sd.await("controller link up", 150);
    }
    EXPECT_TRUE(up) << sd.all();
    // A silent controller: the link goes down again within the terminal's five seconds.
    EXPECT_TRUE(sd.await("controller link down", 8000, 2)) << sd.all();
    // Fed all along, at about two a second: a second more shows at least one more.
    int fed = sd.count("WATCHDOG=1");
    EXPECT_GE(fed, 4) << sd.all();
    EXPECT_TRUE(sd.await("WATCHDOG=1", 1500, fed + 1)) << sd.all();
    EXPECT_EQ(sd.count("READY=1"), 1);
    EXPECT_EQ(sd.count("controller link up"), 1) << sd.all();
}

TEST_F(Notify, NothingWithoutTheWatchdogVariableButReadyAndStatus) {
    NotifySocket sd(dir.file("notify"));
    ASSERT_TRUE(sd.ok());
    start_terminal({{"NOTIFY_SOCKET", dir.file("notify")}});
    ASSERT_TRUE(sd.await("READY=1", 10000)) << sd.all() << terminal->err();
    sd.await("no such message", 1500);
    EXPECT_EQ(sd.count("WATCHDOG=1"), 0) << sd.all();
}

// A service manager that stops reading (busy, or hung) fills its socket's queue, and a send to a
// full queue blocks: the panel keeps its pace all the same, and a SIGTERM still ends it in order.
TEST_F(Notify, AManagerThatStopsReadingNeverHoldsThePanel) {
    NotifySocket sd(dir.file("notify"));
    ASSERT_TRUE(sd.ok());
    // A feed every 10 ms: the queue is full within a fraction of a second.
    start_terminal({{"NOTIFY_SOCKET", dir.file("notify")}, {"WATCHDOG_USEC", "20000"}});
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(await_status_pair(pty, 5000, 0).empty()) << "the terminal stopped talking";
    terminal->signal(SIGTERM);
    EXPECT_EQ(terminal->wait_exit(3000), 0) << terminal->err();
}

}  // namespace
}  // namespace r47::test
