// The real terminal against brokers that do not behave: a fake one that floods QoS 2 messages
// or sends one enormous packet after its CONNACK, and a real mosquitto whose access list denies
// the terminal's topics. The panel keeps its pace and its memory, the publisher's connection ends
// with one line, and its tries come ever more slowly.
#ifdef R47_HAVE_MQTT
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/loopback.h"
#include "host/plant/plant_publisher.h"
#include "host/plant_broker.h"
#include "host/scripted/fields.h"
#include "host/terminal_process.h"

namespace r47::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The CONNACK a broker that speaks MQTT v5 answers with: accepted.
Bytes v5_connack(const Bytes&) {
    return {0x20, 0x03, 0x00, 0x00, 0x00};
}

// A listener on the loopback address that answers every CONNECT with answer(CONNECT) (nothing:
// hang up) and then sends what flood() makes (if anything), as fast as the terminal takes it,
// until the terminal hangs up.
class FakeBroker {
  public:
    explicit FakeBroker(std::function<Bytes()> flood,
                        std::function<Bytes(const Bytes&)> answer = v5_connack)
        : flood_(std::move(flood)), answer_(std::move(answer)) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        listen(listener_, 8);
        thread_ = std::thread([this] { run(); });
    }
    ~FakeBroker() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    int connections() const { return connections_; }
    std::uint64_t bytes_sent() const { return sent_; }

  private:
    void run() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            const int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            ++connections_;
            serve(c);
            close(c);
        }
    }
    void serve(int c) {
        std::uint8_t buf[512];
        pollfd p{c, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) return;
        const ssize_t got = read(c, buf, sizeof buf);  // the CONNECT
        if (got <= 0) return;
        const Bytes connack = answer_(Bytes(buf, buf + got));
        if (connack.empty()) return;
        if (send(c, connack.data(), connack.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(connack.size()))
            return;
        if (connack.size() >= 4 && connack[3] != 0) return;  // refused: the broker hangs up
        const Bytes chunk = flood_();
        std::size_t at = 0;
        while (!stop_) {
            pollfd q{c, static_cast<short>(POLLIN | (chunk.empty() ? 0 : POLLOUT)), 0};
            if (poll(&q, 1, 100) < 0) return;
            if (q.revents & (POLLERR | POLLHUP)) return;
            if (q.revents & POLLIN) {
                const ssize_t n = recv(c, buf, sizeof buf, MSG_DONTWAIT);
                if (n == 0) return;  // the terminal hung up
            }
            if ((q.revents & POLLOUT) && !chunk.empty()) {
                const ssize_t n =
                    send(c, chunk.data() + at, chunk.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && errno != EAGAIN) return;
                if (n > 0) {
                    sent_ += static_cast<std::uint64_t>(n);
                    at = (at + static_cast<std::size_t>(n)) % chunk.size();
                }
            }
        }
    }

    std::function<Bytes()> flood_;
    std::function<Bytes(const Bytes&)> answer_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<std::uint64_t> sent_{0};
    std::thread thread_;
};

// QoS 2 PUBLISH packets to topic "x", v5 (no properties), one after another.
Bytes qos2_publishes() {
    Bytes out;
    for (int id = 1; id <= 2000; ++id) {
        const Bytes payload(64, 'A');
        const std::size_t remaining = 2 + 1 + 2 + 1 + payload.size();
        out.push_back(0x34);
        out.push_back(static_cast<std::uint8_t>(remaining));
        out.insert(out.end(), {0x00, 0x01, 'x', static_cast<std::uint8_t>(id >> 8),
                               static_cast<std::uint8_t>(id & 0xFF), 0x00});
        out.insert(out.end(), payload.begin(), payload.end());
    }
    return out;
}

// One PUBLISH that says it is 256 MB long, and then its bytes.
Bytes one_huge_packet() {
    Bytes out = {0x30, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x01, 'x', 0x00};
    out.resize(1 << 20, 'B');
    return out;
}

std::uint64_t resident_kb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
    return 0;
}

// CPU seconds the process has used (all its threads).
double cpu_seconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int status_pairs_over(PtyPair& pty, int ms) {
    Bytes got;
    const std::int64_t until = monotonic_ns() + std::int64_t{ms} * 1'000'000;
    while (monotonic_ns() < until) {
        Bytes more = pty.receive(256, 100);
        got.insert(got.end(), more.begin(), more.end());
    }
    int pairs = 0;
    for (std::size_t i = 0; i + 1 < got.size(); i += 2)
        if (got[i] == 0x0F) ++pairs;
    return pairs;
}

}  // namespace

TEST(PlantHostileBroker, AFloodOrAHugePacketEndsTheConnectionAndThePanelKeepsItsPace) {
    struct Case {
        const char* name;
        Bytes (*flood)();
    };
    const Case cases[] = {{"QoS 2 flood", qos2_publishes}, {"256 MB packet", one_huge_packet}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBroker broker(c.flood);
        TempDir dir;
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        auto env = terminal_env(pty.slave_path(), "");
        env["R47CLCD_MQTT"] = "127.0.0.1:" + std::to_string(broker.port());
        env["R47CLCD_MQTT_TOPIC"] = "plant/hostile";
        ChildProcess terminal({terminal_binary()}, env, dir.path(), "terminal");
        ASSERT_FALSE(await_status_pair(pty, 20000).empty()) << terminal.err();
        const std::uint64_t rss_at_start = resident_kb(terminal.pid());
        const double cpu_at_start = cpu_seconds(terminal.pid());
        // Over 12 s: a status pair every 3 s, whatever the broker does.
        const int pairs = status_pairs_over(pty, 12000);
        EXPECT_GE(pairs, 3) << terminal.err();
        const std::uint64_t rss_after = resident_kb(terminal.pid());
        const double cpu_used = cpu_seconds(terminal.pid()) - cpu_at_start;
        const std::string err = terminal.err();
        // The message the terminal never asked for, read whole or cut short by the library as
        // a protocol error, or the watcher's memory limit: one line each time.
        const int said = count_of(err, "subscribes to nothing; closing the connection") +
                         count_of(err, "connection lost (") +
                         count_of(err, "plant publisher: grew to");
        EXPECT_GE(said, 1) << err;
        // Each try said once; the tries come ever more slowly (1, 2, 4, 8 s apart).
        EXPECT_LE(broker.connections(), 5) << err;
        EXPECT_EQ(said, broker.connections()) << err;
        std::printf(
            "%s: %d connections in 12 s, %.1f MB sent by the broker, the terminal's "
            "memory %llu kB at the start and %llu kB after, its CPU %.2f %% of one core\n",
            c.name, broker.connections(), broker.bytes_sent() / 1e6,
            static_cast<unsigned long long>(rss_at_start),
            static_cast<unsigned long long>(rss_after), cpu_used / 12.0 * 100.0);
        // The terminal's own memory stays flat: what the broker sent went to the watcher.
        EXPECT_LT(rss_after, rss_at_start + 16 * 1024) << "the terminal grew";
        terminal.signal(SIGTERM);
        EXPECT_EQ(terminal.wait_exit(10000), 0);
    }
}

TEST(PlantOldBroker, ABrokerThatRefusesV5IsSpokenToIn311) {
    // A 3.1.1 broker answers a v5 CONNECT (protocol level 5) with "unacceptable protocol
    // version" and hangs up; a level 4 CONNECT it accepts.
    std::atomic<int> levels_seen[6] = {};
    FakeBroker broker([] { return Bytes{}; },
                      [&](const Bytes& connect) -> Bytes {
                          const std::uint8_t level = connect.size() > 8 ? connect[8] : 0;
                          if (level < 6) ++levels_seen[level];
                          if (level == 4) return {0x20, 0x02, 0x00, 0x00};
                          return {0x20, 0x02, 0x00, 0x01};
                      });
    TempDir dir;
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    auto env = terminal_env(pty.slave_path(), "");
    env["R47CLCD_MQTT"] = "127.0.0.1:" + std::to_string(broker.port());
    ChildProcess terminal({terminal_binary()}, env, dir.path(), "terminal");
    ASSERT_FALSE(await_status_pair(pty, 20000).empty()) << terminal.err();
    const std::int64_t until = monotonic_ns() + 10'000'000'000;
    while (count_of(terminal.err(), "connected (MQTT 3.1.1)") == 0 && monotonic_ns() < until)
        pty.receive(4096, 100);
    const std::string err = terminal.err();
    EXPECT_EQ(count_of(err, "connected (MQTT 3.1.1); publishing under r47clcd/"), 1) << err;
    EXPECT_EQ(count_of(err, "refused"), 0) << err;
    EXPECT_EQ(levels_seen[5].load(), 1);
    EXPECT_EQ(levels_seen[4].load(), 1);
    terminal.signal(SIGTERM);
    EXPECT_EQ(terminal.wait_exit(10000), 0);
}

TEST(PlantHostileBroker, APublishTheBrokersAclDeniesIsSaidOnce) {
    if (!Broker::present()) GTEST_SKIP() << "mosquitto is not installed";
    Broker broker;
    broker.add_acl("topic readwrite plant/allowed/#\n");
    ASSERT_TRUE(broker.start()) << broker.errors();
    TempDir dir;
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    auto env = terminal_env(pty.slave_path(), "");
    env["R47CLCD_MQTT"] = broker.address();
    env["R47CLCD_MQTT_TOPIC"] = "plant/denied";
    ChildProcess terminal({terminal_binary()}, env, dir.path(), "terminal");
    ASSERT_FALSE(await_status_pair(pty, 20000).empty()) << terminal.err();
    host::Image image{};
    std::string error;
    for (int code : {20, 21, 22}) {
        ASSERT_TRUE(host::apply_fields(
            image, "screen_number 26, message_code " + std::to_string(code), error))
            << error;
        pty.send(host::build_frame(image, 'U'));
        pty.receive(4096, 700);
    }
    pty.receive(4096, 1500);
    const std::string err = terminal.err();
    EXPECT_EQ(count_of(err, "not authorised to publish under plant/denied: check the broker's ACL"),
              1)
        << err;
    EXPECT_EQ(count_of(err, "connected; publishing under plant/denied"), 1) << err;
    terminal.signal(SIGTERM);
    EXPECT_EQ(terminal.wait_exit(10000), 0);
}

TEST(PlantCommandTopic, TheOneCommandTopicIsHandedOverAndNothingElseIsTaken) {
    // The seam a plant protocol's node command goes through: subscribed at each connection,
    // its messages handed over up to their size limit, a larger one ending the connection.
    if (!Broker::present()) GTEST_SKIP() << "mosquitto is not installed";
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.errors();
    host::PlantConfig config;
    config.host = "127.0.0.1";
    config.port = broker.port();
    config.base = "plant/command-test";
    config.client_id = "r47clcd-command-test";
    std::vector<std::string> lines, commands;
    host::PlantPublisher publisher(
        config, [&](host::Priority, const std::string& l) { lines.push_back(l); });
    publisher.set_command_topic("plant/command-test/NCMD", 64,
                                [&](const std::string& payload) { commands.push_back(payload); });
    auto drive_ms = [&](int ms) {
        const std::int64_t until = monotonic_ns() + std::int64_t{ms} * 1'000'000;
        std::vector<pollfd> fds;
        while (monotonic_ns() < until) {
            fds.clear();
            publisher.poll_fds(fds);
            poll(fds.data(), fds.size(), 20);
            publisher.polled(fds);
        }
    };
    drive_ms(1000);
    auto pub = [&](const std::string& message) {
        const std::string cmd = "mosquitto_pub -h 127.0.0.1 -p " + std::to_string(broker.port()) +
                                " -t plant/command-test/NCMD -m '" + message + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    };
    pub("rebirth");
    drive_ms(800);
    ASSERT_EQ(commands.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(commands[0], "rebirth");
    EXPECT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);  // "connected"
    pub(std::string(100, 'x'));                                      // over its limit
    drive_ms(800);
    EXPECT_EQ(commands.size(), 1u);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[1].find("subscribes to nothing; closing the connection"), std::string::npos)
        << lines[1];
    publisher.stop();
    drive_ms(100);
}

}  // namespace r47::test

#endif  // R47_HAVE_MQTT
