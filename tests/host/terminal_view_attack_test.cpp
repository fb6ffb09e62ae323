// The live view under attack, against the real terminal: what used to crash it, exhaust its
// descriptors, pin a core or hold its end. After each, the operator's panel must keep its pace
// (a status pair every 3 s, F2 on the line), end in order on SIGTERM, write its settings and give
// the tty back; the view's process must neither die nor be restarted.
#ifdef R47_HAVE_VIEW

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <map>
#include <thread>

#include "host/pty_pair.h"
#include "host/rfb_client.h"
#include "host/terminal_process.h"
#include "host/x_display.h"

namespace r47::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The browser's request for the WebSocket, with the given Origin (none when empty).
std::string websocket_request(const std::string& path, const std::string& host,
                              const std::string& origin) {
    return "GET " + path + " HTTP/1.1\r\nHost: " + host +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
           (origin.empty() ? "" : "Origin: " + origin + "\r\n") + "\r\n";
}

// Resident memory of a process in KiB, from /proc.
long resident_kib(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

pid_t child_of(pid_t parent) {
    std::string out = capture("pgrep -P " + std::to_string(parent) + " -f 'r47clcd-watch view'");
    return out.empty() ? -1 : static_cast<pid_t>(std::stol(out));
}

class TerminalViewAttacked : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string missing;
        if (!XDisplay::tools_present(missing)) GTEST_SKIP() << missing << " is not installed";
        // The test holds many connections at once: its own limit is raised to what it may.
        rlimit nofile{};
        getrlimit(RLIMIT_NOFILE, &nofile);
        nofile.rlim_cur = nofile.rlim_max;
        setrlimit(RLIMIT_NOFILE, &nofile);
        x = std::make_unique<XDisplay>();
        ASSERT_FALSE(x->name().empty()) << "Xvfb did not start";
        ASSERT_TRUE(pty.ok());
        tty = open_cooked_view(pty.slave_path(), before);
        ASSERT_GE(tty, 0);
        port = free_loopback_port();
        http_port = free_loopback_port();
        auto env = terminal_env(pty.slave_path(), x->name());
        env["R47CLCD_VIEW"] = "127.0.0.1:" + std::to_string(port);
        env["R47CLCD_VIEW_HTTP"] = std::to_string(http_port);
        // As a service with the usual descriptor limit starts it.
        terminal = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/prlimit", "--nofile=1024:1024", "--",
                                     terminal_binary()},
            env, dir.path(), "terminal");
        ASSERT_FALSE(await_status_pair(pty, 20000).empty()) << terminal->err();
        window = x->find_window("r47clcd", 10000);
        ASSERT_NE(window, 0u) << "no window appeared";
        std::int64_t until = monotonic_ns() + 10'000'000'000;
        while (terminal->err().find("view: VNC on") == std::string::npos && monotonic_ns() < until)
            usleep(50'000);
        view_pid = child_of(terminal->pid());
        ASSERT_GT(view_pid, 0) << terminal->err();
    }
    void TearDown() override {
        if (tty >= 0) close(tty);
    }

    // The operator's side, after an attack: the status pair keeps its 3 s, F2 reaches the line,
    // a viewer still gets the picture, and the view's process is the one that started.
    void panel_keeps_its_pace() {
        Bytes got = pty.receive(4096, 6500);
        int pairs = 0;
        for (std::size_t i = 0; i + 1 < got.size(); i += 2) pairs += got[i] == 0x0F;
        EXPECT_GE(pairs, 2) << "status pairs in 6.5 s";
        ASSERT_TRUE(x->focus(window, 10000));
        x->run("xdotool key F2");
        EXPECT_TRUE(await_pair(pty, 0x6C, 0x03, 3000)) << "F2 did not reach the line";
        RfbClient viewer(port);
        std::vector<std::uint32_t> picture;
        EXPECT_TRUE(viewer.handshake() && viewer.request(false) &&
                    viewer.read_update(picture, 10000))
            << "a well-behaved viewer gets no picture";
        EXPECT_EQ(child_of(terminal->pid()), view_pid) << terminal->err();
    }

    // SIGTERM ends it in order: exit 0 soon, settings written, the tty as it was.
    void ends_in_order() {
        std::int64_t asked = monotonic_ns();
        terminal->signal(SIGTERM);
        EXPECT_EQ(terminal->wait_exit(10000), 0) << terminal->err();
        std::printf("terminal ended %.0f ms after SIGTERM\n",
                    static_cast<double>(monotonic_ns() - asked) / 1e6);
        EXPECT_EQ(read_text(dir.file("R47CLCD.CFG")).size(), 1u);
        termios after{};
        tcgetattr(tty, &after);
        EXPECT_EQ(after.c_lflag, without_echo(before.c_lflag));
        EXPECT_EQ(after.c_cflag, before.c_cflag);
        std::string err = terminal->err();
        for (const char* bad : {"AddressSanitizer", "spinning", "ended with", "no heartbeat"})
            EXPECT_EQ(err.find(bad), std::string::npos) << err;
    }

    TempDir dir;
    PtyPair pty;
    int tty = -1;
    termios before{};
    std::unique_ptr<XDisplay> x;
    std::unique_ptr<ChildProcess> terminal;
    unsigned long window = 0;
    int port = 0, http_port = 0;
    pid_t view_pid = -1;
};

}  // namespace

// A WebSocket message of 13 bytes (a binary frame holding half a version) once made the
// library free the connection's path twice when the terminal ended. Sent on both ports, from
// the page's own origin.
TEST_F(TerminalViewAttacked, TheThirteenByteWebSocketMessage) {
    const std::string origin = "http://127.0.0.1:" + std::to_string(http_port);
    const std::string message("\x82\x87\0\0\0\0RFB 003", 13);
    for (auto [p, path] : {std::pair{port, "/"}, std::pair{http_port, "/websockify"}}) {
        int fd = connect_loopback(p);
        ASSERT_TRUE(
            send_all(fd, websocket_request(path, "127.0.0.1:" + std::to_string(p), origin)));
        std::string reply = read_exact(fd, 12, 3000);
        EXPECT_EQ(reply, "HTTP/1.1 101") << path;
        send_all(fd, message);
        usleep(300'000);
        close(fd);
    }
    // And one left open while the terminal ends.
    int open_fd = connect_loopback(port);
    send_all(open_fd, websocket_request("/", "127.0.0.1:" + std::to_string(port), origin));
    read_exact(open_fd, 12, 3000);
    send_all(open_fd, message);
    panel_keeps_its_pace();
    ends_in_order();
    close(open_fd);
}

// Under the usual limit of 1024 descriptors, 400 connections at once to each port: the view
// serves its 32 and refuses the rest at once; nothing aborts, the operator notices nothing.
TEST_F(TerminalViewAttacked, FourHundredConnectionsUnderADescriptorLimitOf1024) {
    std::vector<int> held;
    for (int p : {port, http_port})
        for (int i = 0; i < 400; ++i) {
            int fd = connect_loopback(p);
            if (fd >= 0) held.push_back(fd);
        }
    usleep(500'000);
    int refused = 0;
    for (int fd : held) {
        pollfd f{fd, POLLIN, 0};
        char b;
        if (fd >= 0 && poll(&f, 1, 0) == 1 && recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
            ++refused;
    }
    EXPECT_GE(refused, 400 - 32 - 64) << "connections beyond the cap were not refused at once";
    for (int fd : held) close(fd);
    panel_keeps_its_pace();
    ends_in_order();
}

// One byte 50 ms after connecting (too early for a VNC viewer, too short for a WebSocket's
// request) once pinned a core for ever; a request head a byte every 300 ms, and a version that
// never ends, are let go by their deadlines, while others are served meanwhile.
TEST_F(TerminalViewAttacked, OneByteAt50MsAndSlowHandshakes) {
    std::vector<int> early;
    for (const char* first : {"G", "\x16", "R", "\x00"}) {
        int fd = connect_loopback(port);
        usleep(50'000);
        send_all(fd, std::string(first, 1));
        early.push_back(fd);
    }
    int slow_head = connect_loopback(port);
    int slow_version = connect_loopback(port);
    ASSERT_EQ(read_exact(slow_version, 12, 3000), "RFB 003.008\n");
    send_all(slow_version, "RFB 003");
    std::string head = websocket_request("/", "127.0.0.1", "http://127.0.0.1:1");
    std::int64_t began = monotonic_ns();
    bool head_cut = false;
    for (std::size_t i = 0; i < head.size() && !head_cut; ++i) {
        head_cut = !send_all(slow_head, head.substr(i, 1));
        pollfd f{slow_head, POLLIN, 0};
        char b;
        if (poll(&f, 1, 300) == 1 && recv(slow_head, &b, 1, MSG_DONTWAIT) <= 0) head_cut = true;
        if (monotonic_ns() - began > 20'000'000'000) break;
    }
    EXPECT_TRUE(head_cut) << "a request head trickling in was never let go";
    panel_keeps_its_pace();
    for (int fd : early) {
        EXPECT_EQ(read_exact(fd, 65536, 12000).find("RFB"), std::string::npos);
        close(fd);
    }
    close(slow_head);
    close(slow_version);
    ends_in_order();
}

// 900 viewers come, take a picture and go, 30 at a time: the view's memory stays flat (no
// thread or buffer is left behind per viewer).
TEST_F(TerminalViewAttacked, NineHundredViewersLeaveNoMemoryBehind) {
    auto crowd = [&](int n) {
        for (int round = 0; round < n / 30; ++round) {
            std::vector<std::unique_ptr<RfbClient>> c;
            for (int i = 0; i < 30; ++i) c.push_back(std::make_unique<RfbClient>(port));
            for (auto& v : c) {
                std::vector<std::uint32_t> picture;
                if (v->handshake() && v->request(false)) v->read_update(picture, 5000);
            }
        }
    };
    crowd(300);
    usleep(500'000);
    long after_300 = resident_kib(view_pid);
    crowd(600);
    usleep(500'000);
    long after_900 = resident_kib(view_pid);
    std::printf("view's resident memory after 300 viewers %ld KiB, after 900 %ld KiB\n", after_300,
                after_900);
    EXPECT_LT(after_900 - after_300, 32 * 1024) << "the view grows with every viewer";
    panel_keeps_its_pace();
    ends_in_order();
}

// A page of another site in the technician's browser may neither open the picture nor read
// the page's status through a name of its own.
TEST_F(TerminalViewAttacked, AForeignOriginOrHostIsRefused) {
    const std::string own = "http://127.0.0.1:" + std::to_string(http_port);
    struct Case {
        int port;
        const char* path;
        std::string host, origin;
        const char* status;
    };
    const std::string vnc_host = "127.0.0.1:" + std::to_string(port);
    const std::string http_host = "127.0.0.1:" + std::to_string(http_port);
    const Case cases[] = {
        {http_port, "/websockify", http_host, "http://evil.example", "403"},
        {http_port, "/websockify", http_host, "http://127.0.0.1:1", "403"},
        {http_port, "/websockify", http_host, "", "403"},
        {http_port, "/websockify", "evil.example:" + std::to_string(http_port),
         "http://evil.example:" + std::to_string(http_port), "403"},
        {http_port, "/websockify", http_host, own, "101"},
        {port, "/", vnc_host, "http://evil.example", "403"},
        {port, "/", vnc_host, "null", "403"},
        {port, "/", vnc_host, own, "101"},
    };
    for (const Case& c : cases) {
        int fd = connect_loopback(c.port);
        send_all(fd, websocket_request(c.path, c.host, c.origin));
        std::string reply = read_exact(fd, 12, 3000);
        EXPECT_EQ(reply, std::string("HTTP/1.1 ") + c.status) << c.host << " " << c.origin;
        close(fd);
    }
    int fd = connect_loopback(http_port);
    send_all(fd, "GET /status.json HTTP/1.1\r\nHost: evil.example\r\n\r\n");
    EXPECT_EQ(read_exact(fd, 12, 3000), "HTTP/1.1 403");
    close(fd);
    panel_keeps_its_pace();
    ends_in_order();
    EXPECT_NE(terminal->err().find("view: a WebSocket"), std::string::npos) << terminal->err();
}

}  // namespace r47::test

#endif  // R47_HAVE_VIEW
