// The Linux host's serial ports over real ptys, with the test as the controller's end.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <functional>

#include "case_names.h"
#include "host/core/linux_host.h"
#include "host/line_settings.h"
#include "host/pty_pair.h"

namespace r47::test {

using host::HostConfig;
using host::LinuxHost;
using platform::HostEvent;

namespace {

struct HostUnderTest {
    explicit HostUnderTest(const std::string& com1) {
        HostConfig c;
        c.com_path[0] = com1;
        c.com_path[1] = com1 + ".unused";
        c.report = [this](host::Priority, const std::string& line) { reports.push_back(line); };
        host = std::make_unique<LinuxHost>(std::move(c));
    }

    // Runs the host's wait and event loop until done() or timeout_ms; keeps the serial bytes.
    bool run_until(const std::function<bool()>& done, int timeout_ms) {
        std::int64_t until = monotonic_ns() + std::int64_t{timeout_ms} * 1'000'000;
        while (monotonic_ns() < until) {
            for (;;) {
                HostEvent e = host->next_event();
                if (e.kind == HostEvent::Kind::none) break;
                if (e.kind == HostEvent::Kind::serial_byte) received.push_back(e.value);
                if (e.kind == HostEvent::Kind::tick) ++ticks;
            }
            if (done()) return true;
            host->wait();
        }
        return done();
    }

    int reports_containing(const std::string& what) const {
        int n = 0;
        for (const auto& r : reports) n += r.find(what) != std::string::npos;
        return n;
    }

    std::unique_ptr<LinuxHost> host;
    std::vector<std::string> reports;
    std::vector<std::uint8_t> received;
    std::uint64_t ticks = 0;
};

bool same_termios(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

}  // namespace

TEST(LinuxHostSerial, RawLineBothWaysAndTheTtysOwnSettingsBackAtClose) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    // The test's own view of the slave, opened before the host takes it exclusively.
    int view = open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(view, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(view, &before), 0);
    // A line left cooked by whoever used it before, so that both changes are visible.
    before.c_lflag |= ICANON | ECHO | ISIG;
    before.c_iflag |= ICRNL | IXON;
    before.c_oflag |= OPOST;
    cfsetspeed(&before, B9600);
    ASSERT_EQ(tcsetattr(view, TCSANOW, &before), 0);
    ASSERT_EQ(tcgetattr(view, &before), 0);

    HostUnderTest h(pty.slave_path());
    h.host->serial_configure(1, link_settings());
    h.host->serial_modem_lines(1, false, false);
    ASSERT_GE(h.host->port(1).fd(), 0) << (h.reports.empty() ? "" : h.reports[0]);
    EXPECT_TRUE(h.reports.empty()) << h.reports[0];

    termios t{};
    ASSERT_EQ(tcgetattr(view, &t), 0);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (INPCK | IXON | IXOFF | ICRNL | ISTRIP | PARMRK), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (CRTSCTS | CSTOPB), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));

    // Every byte value, including the ones a cooked tty would eat or change.
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    pty.send(all);
    ASSERT_TRUE(h.run_until([&] { return h.received.size() >= all.size(); }, 5000));
    EXPECT_EQ(h.received, all);

    // Pairs, as the terminal sends them.
    const std::vector<std::uint8_t> sent{0x0F, 0x03, 0x6C, 0x0A, 0x0D, 0x11, 0x13, 0x00};
    for (std::uint8_t b : sent) h.host->serial_write(1, b);
    EXPECT_EQ(pty.receive(8, 5000), sent);

    h.host.reset();
    termios after{};
    ASSERT_EQ(tcgetattr(view, &after), 0);
    // As it was, but with echo off: the controller goes on sending once nobody holds the line.
    termios expected = before;
    expected.c_lflag = without_echo(before.c_lflag);
    EXPECT_TRUE(same_termios(expected, after));
    close(view);
}

TEST(LinuxHostSerial, DeviceGoneAndBackThroughItsLinkResumesWithOneLinePerChange) {
    TempDir dir;
    std::string link = dir.file("controller");
    auto first = std::make_unique<PtyPair>();
    ASSERT_TRUE(first->ok());
    ASSERT_TRUE(point_link(link, first->slave_path()));

    HostUnderTest h(link);
    h.host->serial_configure(1, link_settings());
    first->send({0x55});
    ASSERT_TRUE(h.run_until([&] { return h.received.size() == 1; }, 5000));

    // Unplugged: the other end goes away, and with it the name (as udev removes a by-id link).
    // The name must not outlive the device here: its pty number may come back for another.
    first->close_master();
    unlink(link.c_str());
    ASSERT_TRUE(h.run_until([&] { return h.host->port(1).fd() < 0; }, 5000));
    ASSERT_EQ(h.reports.size(), 1u);
    EXPECT_NE(h.reports[0].find("COM1 (" + link + ")"), std::string::npos) << h.reports[0];
    EXPECT_NE(h.reports[0].find("hung up"), std::string::npos) << h.reports[0];

    // While it stays away the host is retried every second but neither spins nor repeats
    // itself: the wait returns about once per tick.
    std::uint64_t waits0 = h.host->waits();
    std::uint64_t ticks0 = h.ticks;
    h.run_until([] { return false; }, 2500);
    std::uint64_t waits = h.host->waits() - waits0;
    std::uint64_t ticks = h.ticks - ticks0;
    EXPECT_LE(waits, ticks + 8) << "waits " << waits << ", ticks " << ticks;
    // One unplug, one line: the device node vanishing after the hang-up is not news.
    EXPECT_EQ(h.reports.size(), 1u) << h.reports.back();
    for (std::uint8_t b : {0x0F, 0x03}) h.host->serial_write(1, b);  // dropped, not stalled
    EXPECT_EQ(h.host->port(1).bytes_dropped(), 2u);

    // Plugged in again, as a new device behind the same name.
    PtyPair second;
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(point_link(link, second.slave_path()));
    ASSERT_TRUE(h.run_until([&] { return h.host->port(1).fd() >= 0; }, 5000));
    EXPECT_NE(h.reports.back().find("the link resumes"), std::string::npos) << h.reports.back();
    second.send({0xAA, 0x01});
    ASSERT_TRUE(h.run_until([&] { return h.received.size() == 3; }, 5000));
    EXPECT_EQ(h.received, (std::vector<std::uint8_t>{0x55, 0xAA, 0x01}));
    for (std::uint8_t b : {0x4C, 0x00}) h.host->serial_write(1, b);
    EXPECT_EQ(second.receive(2, 5000), (std::vector<std::uint8_t>{0x4C, 0x00}));
}

TEST(LinuxHostSerial, PortHeldByAnotherProgramIsReportedOnceAndTakenOverWhenFree) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    int other = open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);

    HostUnderTest h(pty.slave_path());
    h.host->serial_configure(1, link_settings());
    EXPECT_LT(h.host->port(1).fd(), 0);
    h.run_until([] { return false; }, 2300);  // two retries
    ASSERT_EQ(h.reports.size(), 1u);
    EXPECT_NE(h.reports[0].find("in use by another program"), std::string::npos) << h.reports[0];

    close(other);
    ASSERT_TRUE(h.run_until([&] { return h.host->port(1).fd() >= 0; }, 5000));
    pty.send({0x42});
    ASSERT_TRUE(h.run_until([&] { return h.received.size() == 1; }, 5000));

    // And now it is ours: a second taker is turned away.
    int again = open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (again >= 0) {  // as root TIOCEXCL lets the open through; the lock still holds
        EXPECT_NE(flock(again, LOCK_EX | LOCK_NB), 0);
        close(again);
    }
}

struct AbsentCase {
    const char* name;
    std::function<std::string(const TempDir&)> make;  // returns the device path
    const char* reason;
};

void PrintTo(const AbsentCase& c, std::ostream* os) {
    *os << c.name;
}

class LinuxHostAbsent : public ::testing::TestWithParam<AbsentCase> {};

TEST_P(LinuxHostAbsent, IsReportedOnceAndCountsAsADeadLine) {
    TempDir dir;
    std::string path = GetParam().make(dir);
    HostUnderTest h(path);
    h.host->serial_configure(1, link_settings());
    for (std::uint8_t b : {0x0F, 0x01}) h.host->serial_write(1, b);
    h.run_until([] { return false; }, 1300);
    ASSERT_EQ(h.reports.size(), 1u);
    EXPECT_NE(h.reports[0].find("COM1 (" + path + "): "), std::string::npos) << h.reports[0];
    EXPECT_NE(h.reports[0].find(GetParam().reason), std::string::npos) << h.reports[0];
    EXPECT_EQ(h.host->port(1).bytes_dropped(), 2u);
    EXPECT_EQ(h.host->port(1).messages_dropped(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinuxHostAbsent,
    ::testing::Values(AbsentCase{"missing", [](const TempDir& d) { return d.file("ttyUSB9"); },
                                 "No such file or directory"},
                      AbsentCase{"not_a_tty",
                                 [](const TempDir& d) {
                                     std::ofstream(d.file("plain")) << "x";
                                     return d.file("plain");
                                 },
                                 "not a terminal"},
                      AbsentCase{"dangling_link",
                                 [](const TempDir& d) {
                                     point_link(d.file("by-id"), d.file("nothing"));
                                     return d.file("by-id");
                                 },
                                 "No such file or directory"}),
    case_name);

TEST(LinuxHostSerial, AWriteThatFailsCountsAsALostDevice) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    HostUnderTest h(pty.slave_path());
    h.host->serial_configure(1, link_settings());
    ASSERT_GE(h.host->port(1).fd(), 0);
    pty.close_master();
    // The host has not looked at the line since: the write is the first to find it gone.
    for (std::uint8_t b : {0x0F, 0x01}) h.host->serial_write(1, b);
    EXPECT_LT(h.host->port(1).fd(), 0);
    ASSERT_EQ(h.reports.size(), 1u);
    EXPECT_NE(h.reports[0].find("write failed"), std::string::npos) << h.reports[0];
    for (std::uint8_t b : {0x0F, 0x01}) h.host->serial_write(1, b);  // the next simply dropped
    EXPECT_EQ(h.host->port(1).bytes_dropped(), 4u);
    EXPECT_EQ(h.host->port(1).messages_dropped(), 2u);
    EXPECT_EQ(h.reports.size(), 1u);
}

// Permission bits mean nothing to root, so as root the port is tried by a child that has given
// up its privileges. The report names the device's group and how to join it, unless that group
// is root's: nobody should join that one for a serial port.
TEST(LinuxHostSerial, PermissionDeniedNamesTheDevicesGroupUnlessItIsRoots) {
    struct Case {
        const char* group;  // the device's group, or nullptr for the one it has
        std::vector<std::string> said, never;
    };
    const group* own = nullptr;
    for (const char* name : {"dialout", "tty", "uucp", "nogroup"})
        if ((own = getgrnam(name)) != nullptr) break;
    ASSERT_NE(own, nullptr) << "no group to give the device to";
    std::string g = own->gr_name;
    const Case cases[] = {
        {g.c_str(), {"group " + g, "usermod -aG " + g}, {"udev"}},
        {"root", {"the device belongs to root", "udev rule", "README"}, {"usermod", "join"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        const group* gr = getgrnam(c.group);
        ASSERT_NE(gr, nullptr);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(pty.slave_path().c_str(), 0, gr->gr_gid), 0);
        } else {
            continue;  // only root can give a device to a group
        }
        ASSERT_EQ(chmod(pty.slave_path().c_str(), 0), 0);

        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid_t child = fork();
        if (child == 0) {
            close(out[0]);
            if (geteuid() == 0) {
                constexpr gid_t nobody = 65534;
                if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
                    _exit(2);
            }
            std::string said;
            {
                host::SerialPort port(1, pty.slave_path(),
                                      [&](host::Priority, const std::string& l) { said += l; });
                port.configure(link_settings(), 0);
                if (port.fd() >= 0) said = "opened";
            }
            ssize_t n = write(out[1], said.data(), said.size());
            (void)n;
            _exit(0);  // no test teardown in the child
        }
        close(out[1]);
        std::string said;
        char buf[512];
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
            said.append(buf, static_cast<std::size_t>(n));
        close(out[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_NE(said.find("COM1 (" + pty.slave_path() + "): permission denied"),
                  std::string::npos)
            << said;
        for (const auto& w : c.said)
            EXPECT_NE(said.find(w), std::string::npos) << w << ": " << said;
        for (const auto& w : c.never)
            EXPECT_EQ(said.find(w), std::string::npos) << w << ": " << said;
    }
}

TEST(LinuxHostSerial, SendingNeverWaitsForAControllerThatDoesNotRead) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    HostUnderTest h(pty.slave_path());
    h.host->serial_configure(1, link_settings());
    ASSERT_GE(h.host->port(1).fd(), 0);
    // Far more than a pty buffers: the host must drop, not block.
    for (int i = 0; i < 100000; ++i) h.host->serial_write(1, 0x0F);
    EXPECT_GT(h.host->port(1).bytes_dropped(), 0u);
    EXPECT_GE(h.host->port(1).fd(), 0);  // a full buffer is not a lost device
}

}  // namespace r47::test
