// The real terminal publishing to a real broker (mosquitto on the loopback address, started and
// stopped here): the retained topics after a frame, the link as it goes and comes, the last
// will, a broker that goes away and comes back, one that refuses the login, and a fleet of
// terminals on one broker.
#ifdef R47_HAVE_MQTT
#include "host/plant_broker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "host/scripted/fields.h"
#include "host/terminal_process.h"
#include "tools/sim_process.h"

namespace r47::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes u_frame(const std::string& fields) {
    host::Image image{};
    std::string error;
    EXPECT_TRUE(host::apply_fields(image, fields, error)) << error;
    return host::build_frame(image, 'U');
}

std::map<std::string, std::string> plant_env(const std::string& com1, const std::string& display,
                                             const std::string& broker, const std::string& base) {
    auto env = terminal_env(com1, display);
    env["R47CLCD_MQTT"] = broker;
    env["R47CLCD_MQTT_TOPIC"] = base;
    return env;
}

// The lines of the terminal's standard error that are the publisher's (the terminal says other
// things there too, such as its version at the start).
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (line.find("plant broker") != std::string::npos ||
            line.find("R47CLCD_MQTT") != std::string::npos)
            out.push_back(line);
        at = end + 1;
    }
    return out;
}

// The typed JSON topics begin with what identifies the state; "ts" and the rest follow.
bool wait_start(BrokerWatch& watch, const std::string& topic, const std::string& start,
                int timeout_ms, std::size_t from = 0) {
    BrokerWatch::Message m;
    return watch.wait_for(
        [&](const BrokerWatch::Message& g) {
            return g.topic == topic && g.payload.rfind(start, 0) == 0;
        },
        timeout_ms, m, from);
}
const std::string link_up = R"({"state":"up",)";
const std::string link_down = R"({"state":"down",)";
std::string screen_is(int n) {
    return "{\"number\":" + std::to_string(n) + ",";
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

class PlantBroker : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Broker::present()) GTEST_SKIP() << "mosquitto is not installed";
        ASSERT_TRUE(pty.ok());
    }
    // The terminal on the pty, publishing to the broker under base.
    void start_terminal(const std::string& address, const std::string& display = "",
                        std::map<std::string, std::string> extra = {}) {
        auto env = plant_env(pty.slave_path(), display, address, base);
        for (const auto& [k, v] : extra) env[k] = v;
        terminal = std::make_unique<ChildProcess>(std::vector<std::string>{terminal_binary()}, env,
                                                  dir.path(), "terminal");
        ASSERT_FALSE(await_status_pair(pty, 20000).empty()) << terminal->err();
    }
    std::string topic(const char* leaf) const { return base + "/" + leaf; }

    const std::string base = "plant/hall3/grinder7";
    TempDir dir;
    PtyPair pty;
    std::unique_ptr<ChildProcess> terminal;
};

}  // namespace

TEST_F(PlantBroker, RetainedStateAfterAFrameAndTheLinkAsItGoesAndComes) {
    Broker broker;
    ASSERT_TRUE(broker.start());
    BrokerWatch watch(broker.port(), base + "/#");
    start_terminal(broker.address());
    ASSERT_TRUE(watch.wait_for(topic("online"), "1", 10000)) << terminal->err();
    ASSERT_TRUE(wait_start(watch, topic("link"), link_down, 5000));  // no frame yet

    pty.send(u_frame("screen_number 26, message_code 57, position_value 12.5, last_value -3"));
    const std::int64_t frame_ns = monotonic_ns();
    EXPECT_TRUE(wait_start(watch, topic("link"), link_up, 5000));
    EXPECT_TRUE(
        wait_start(watch, topic("screen"), R"({"number":26,"name":"p_program_edit",)", 5000));
    const std::string message = R"({"code":57,"kind":"error","text":"ERROR 57:",)";
    EXPECT_TRUE(wait_start(watch, topic("message"), message, 5000));
    EXPECT_TRUE(wait_start(watch, topic("positions"), R"({"X":12.500,"X_text":"12.500",)", 5000));

    // Someone who looks later gets the state from the broker, retained.
    {
        BrokerWatch late(broker.port(), base + "/#");
        for (const auto& [leaf, payload] :
             std::vector<std::pair<const char*, std::string>>{{"online", "1"},
                                                              {"link", link_up},
                                                              {"screen", screen_is(26)},
                                                              {"message", message}}) {
            BrokerWatch::Message m;
            const std::string wanted = topic(leaf);
            EXPECT_TRUE(late.wait_for(
                [&](const BrokerWatch::Message& g) { return g.topic == wanted; }, 5000, m))
                << leaf;
            EXPECT_EQ(m.payload.substr(0, payload.size()), payload) << leaf;
            EXPECT_TRUE(m.retained) << leaf;
        }
        BrokerWatch::Message none;
        EXPECT_FALSE(late.wait_for(
            [&](const BrokerWatch::Message& g) { return g.topic == topic("events"); }, 300, none))
            << "events are not retained";
    }

    // The controller falls silent: the link is down within the link-loss time, and an event
    // says when.
    BrokerWatch::Message down;
    ASSERT_TRUE(watch.wait_for(
        [&](const BrokerWatch::Message& g) {
            return g.topic == topic("link") && g.payload.rfind(link_down, 0) == 0 &&
                   g.at_ns > frame_ns;
        },
        10000, down));
    const double silent_s = (down.at_ns - frame_ns) / 1e9;
    std::printf("link down %.2f s after the last frame\n", silent_s);
    EXPECT_LE(silent_s, 6.0);
    BrokerWatch::Message event;
    ASSERT_TRUE(watch.wait_for(
        [&](const BrokerWatch::Message& g) {
            return g.topic == topic("events") &&
                   g.payload.find(R"("link":"down")") != std::string::npos;
        },
        2000, event));
    EXPECT_EQ(event.payload.rfind(R"({"time":")", 0), 0u) << event.payload;
    EXPECT_EQ(event.payload.substr(9 + 23, 1), "Z") << event.payload;  // 2026-12-24T15:27:25.066Z
    EXPECT_FALSE(event.retained);

    // The next frame brings it back.
    const std::size_t seen = watch.count();
    pty.send(u_frame("screen_number 26, message_code 57"));
    EXPECT_TRUE(wait_start(watch, topic("link"), link_up, 3000, seen));

    // A healthy broker is one line: the connection.
    const auto lines = lines_of(terminal->err());
    ASSERT_EQ(lines.size(), 1u) << terminal->err();
    EXPECT_NE(lines[0].find("connected; publishing under " + base), std::string::npos);
}

TEST_F(PlantBroker, OnlineIsZeroAfterAnOrderlyEndAndAfterAKill) {
    Broker broker;
    ASSERT_TRUE(broker.start());
    for (int sig : {SIGTERM, SIGKILL}) {
        BrokerWatch watch(broker.port(), base + "/online");
        start_terminal(broker.address());
        ASSERT_TRUE(watch.wait_for(topic("online"), "1", 10000)) << terminal->err();
        terminal->signal(sig);
        EXPECT_EQ(terminal->wait_exit(10000), sig == SIGTERM ? 0 : 128 + SIGKILL);
        // SIGTERM: the goodbye; SIGKILL: the broker's last will for the lost connection.
        EXPECT_TRUE(watch.wait_for(topic("online"), "0", 10000)) << strsignal(sig);
        terminal.reset();
    }
}

TEST_F(PlantBroker, BrokerDownAtStartIsJoinedWhenItComes) {
    Broker broker;  // not started yet
    BrokerWatch* watch = nullptr;
    start_terminal(broker.address());
    pty.send(u_frame("screen_number 26"));
    pause_ms(1500);
    ASSERT_TRUE(terminal->running());
    ASSERT_TRUE(broker.start());
    const std::int64_t up_ns = monotonic_ns();
    BrokerWatch w(broker.port(), base + "/#");
    watch = &w;
    pty.send(u_frame("screen_number 26"));
    EXPECT_TRUE(wait_start(*watch, topic("screen"), screen_is(26), 10000)) << terminal->err();
    std::printf("published %.2f s after the broker came\n", (monotonic_ns() - up_ns) / 1e9);
    const auto lines = lines_of(terminal->err());
    ASSERT_EQ(lines.size(), 2u) << terminal->err();
    EXPECT_NE(lines[0].find("cannot connect"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("connected"), std::string::npos) << lines[1];
}

TEST_F(PlantBroker, BrokerSlowThenGoneThenBackAndTheKeysNeverWait) {
    std::string missing;
    if (!XDisplay::tools_present(missing)) GTEST_SKIP() << missing << " is not installed";
    XDisplay x;
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    Broker broker;
    ASSERT_TRUE(broker.start());
    BrokerWatch watch(broker.port(), base + "/#");
    start_terminal(broker.address(), x.name());
    pty.send(u_frame("screen_number 26"));
    ASSERT_TRUE(wait_start(watch, topic("screen"), screen_is(26), 10000)) << terminal->err();
    const unsigned long window = x.find_window("r47clcd", 10000);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(x.focus(window, 10000));

    // Key to wire: from xdotool's start to the F2 press on the line.
    Bytes stream;
    auto key_to_wire_ms = [&](int presses) {
        std::vector<double> ms;
        for (int i = 0; i < presses; ++i) {
            pty.receive(4096, 50);  // status pairs and releases of the last press
            const std::int64_t t0 = monotonic_ns();
            x.run("xdotool key F2");
            std::int64_t until = t0 + 5'000'000'000;
            Bytes got;
            bool seen = false;
            while (!seen && monotonic_ns() < until) {
                Bytes more = pty.receive(1, 100);
                got.insert(got.end(), more.begin(), more.end());
                for (std::size_t k = 0; k + 1 < got.size(); ++k)
                    if (got[k] == 0x6C && got[k + 1] == 0x03) seen = true;
            }
            if (seen) ms.push_back((monotonic_ns() - t0) / 1e6);
        }
        return ms;
    };
    const auto with_broker = key_to_wire_ms(10);
    EXPECT_EQ(with_broker.size(), 10u);

    // A broker that stops answering, while the controller shows one error after another: more
    // than the publisher may leave unacknowledged. The keys do not wait, and once the broker
    // answers again the changes are there, in order.
    broker.pause();
    constexpr int changes = 80;
    const std::size_t before_slow = watch.count();
    for (int code = 1; code <= changes; ++code) {
        pty.send(u_frame("screen_number 26, message_code " + std::to_string(code)));
        pause_ms(20);
    }
    const auto slow = key_to_wire_ms(10);
    EXPECT_EQ(slow.size(), 10u) << "keys lost while the broker was slow";
    broker.resume();
    EXPECT_TRUE(wait_start(watch, topic("message"),
                           R"({"code":80,"kind":"error","text":"ERROR 80:",)", 15000, before_slow));
    pause_ms(500);
    std::vector<int> codes;
    for (const auto& m : watch.all()) {
        const std::string key = R"("event":"message","screen":26,"code":)";
        const std::size_t at = m.payload.find(key);
        if (m.topic == topic("events") && at != std::string::npos)
            codes.push_back(std::atoi(m.payload.c_str() + at + key.size()));
    }
    // The publisher sees the screen as the window does, when the terminal waits: on a loaded
    // machine two frames may come in one wake-up, and the first one's message is never shown.
    // What it saw, it sent: in order, once each, up to the last.
    ASSERT_FALSE(codes.empty());
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()) &&
                std::adjacent_find(codes.begin(), codes.end()) == codes.end())
        << ::testing::PrintToString(codes);
    EXPECT_EQ(codes.back(), changes);
    std::printf("%zu of %d message changes seen and sent while the broker did not answer\n",
                codes.size(), changes);

    broker.stop();
    const std::int64_t gone_ns = monotonic_ns();
    pause_ms(300);
    const auto without = key_to_wire_ms(10);
    EXPECT_EQ(without.size(), 10u) << "keys lost while the broker was gone";
    std::printf(
        "key to wire, median: %.1f ms with the broker, %.1f ms with it not answering, "
        "%.1f ms with it gone\n",
        median(with_broker), median(slow), median(without));
    EXPECT_TRUE(terminal->running());
    // Gone for longer than the longest pause between two attempts.
    pause_ms(std::max<int>(0, 6000 - static_cast<int>((monotonic_ns() - gone_ns) / 1'000'000)));

    pty.send(u_frame("screen_number 26, message_code 105"));
    ASSERT_TRUE(broker.start());
    const std::int64_t back_ns = monotonic_ns();
    // The broker lost everything with its restart: what it has now the terminal sent again.
    BrokerWatch::Message m;
    ASSERT_TRUE(watch.wait_for(
        [&](const BrokerWatch::Message& g) {
            return g.topic == topic("message") && g.at_ns > back_ns;
        },
        15000, m))
        << terminal->err();
    const double republished_s = (m.at_ns - back_ns) / 1e9;
    std::printf("retained state republished %.2f s after the broker came back\n", republished_s);
    EXPECT_LE(republished_s, 5.0);
    EXPECT_EQ(m.payload.rfind(R"({"code":105,"kind":"hint","text":"Warten 2",)", 0), 0u)
        << m.payload;
    EXPECT_TRUE(wait_start(watch, topic("screen"), screen_is(26), 2000));
    EXPECT_TRUE(watch.wait_for(topic("online"), "1", 2000));

    const auto lines = lines_of(terminal->err());
    ASSERT_EQ(lines.size(), 3u) << terminal->err();
    EXPECT_NE(lines[1].find("connection lost"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("connected"), std::string::npos) << lines[2];
}

TEST_F(PlantBroker, LoginRefusedOrUnsafeIsOneLineAndNoStorm) {
    Broker broker({{"grinder7", "right"}, {"watch", "watching"}});
    ASSERT_TRUE(broker.start()) << broker.errors();
    struct Case {
        const char* name;
        const char* file;
        mode_t mode;
        const char* line;  // what the one line says
        int connections;   // the broker sees, within the time below
    };
    const Case cases[] = {
        {"wrong password", "grinder7\nwrong\n", 0600, "refused the connection", 1},
        {"file others may read", "grinder7\nright\n", 0644, "group or others may read or write it",
         0},
        {"right password", "grinder7\nright\n", 0600, "connected", 1},
    };
    for (const Case& c : cases) {
        const std::string file = dir.file(std::string("login-") + std::to_string(c.mode));
        unlink(file.c_str());
        std::ofstream(file) << c.file;
        chmod(file.c_str(), c.mode);
        // The terminal's attempts, not the broker's readiness probe.
        auto attempts = [&broker] {
            const std::string log = broker.log();
            return count_of(log, " as r47clcd-") + count_of(log, "disconnected, not authorised");
        };
        const int before = attempts();
        start_terminal(broker.address(), "", {{"R47CLCD_MQTT_PASSWORD_FILE", file}});
        pause_ms(6000);
        EXPECT_TRUE(terminal->running()) << c.name;
        const auto lines = lines_of(terminal->err());
        ASSERT_EQ(lines.size(), 1u) << c.name << ": " << terminal->err();
        EXPECT_NE(lines[0].find(c.line), std::string::npos) << c.name << ": " << lines[0];
        const std::string password = std::string(c.file).substr(9, 5);  // "wrong", "right"
        EXPECT_EQ(terminal->err().find(password), std::string::npos) << "the password shows";
        EXPECT_EQ(attempts() - before, c.connections) << c.name << "\n" << broker.log();
        terminal->signal(SIGTERM);
        EXPECT_EQ(terminal->wait_exit(10000), 0) << c.name;
        terminal.reset();
    }
}

TEST_F(PlantBroker, TlsWithThePlantsCaAndNotWithAnother) {
    if (!on_path("openssl")) GTEST_SKIP() << "openssl is not installed";
    Broker broker;
    const int tls_port = broker.add_tls_listener();
    ASSERT_NE(tls_port, 0) << "no certificates";
    ASSERT_TRUE(broker.start()) << broker.errors();
    BrokerWatch watch(broker.port(), base + "/#");  // the plain listener
    struct Case {
        const char* name;
        std::string ca;
        const char* line;
        bool publishes;
    };
    const Case cases[] = {
        {"the CA that signed the broker's certificate", broker.ca_file(), "connected", true},
        {"another CA", broker.other_ca_file(), "certificate verify failed", false},
    };
    for (const Case& c : cases) {
        const std::size_t seen = watch.count();
        start_terminal("127.0.0.1:" + std::to_string(tls_port), "", {{"R47CLCD_MQTT_CA", c.ca}});
        pty.send(u_frame("screen_number 38"));
        EXPECT_EQ(
            wait_start(watch, topic("screen"), screen_is(38), c.publishes ? 10000 : 4000, seen),
            c.publishes)
            << c.name;
        for (int i = 0; i < 100 && lines_of(terminal->err()).empty(); ++i) pause_ms(100);
        const auto lines = lines_of(terminal->err());
        ASSERT_EQ(lines.size(), 1u) << c.name << ": " << terminal->err();
        EXPECT_NE(lines[0].find(c.line), std::string::npos) << c.name << ": " << lines[0];
        terminal->signal(SIGTERM);
        EXPECT_EQ(terminal->wait_exit(10000), 0) << c.name;
        terminal.reset();
    }
}

// A "broker" that takes the connection and never answers it: one line once it has waited long
// enough, and the terminal still ends at once when asked.
TEST_F(PlantBroker, ABrokerThatNeverAnswersIsOneLineAndDoesNotHoldTheEnd) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
    start_terminal("127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
    for (int i = 0; i < 150 && lines_of(terminal->err()).empty(); ++i) pause_ms(100);
    const auto lines = lines_of(terminal->err());
    ASSERT_EQ(lines.size(), 1u) << terminal->err();
    EXPECT_NE(lines[0].find("no answer yet; still trying"), std::string::npos) << lines[0];
    const std::int64_t t0 = monotonic_ns();
    terminal->signal(SIGTERM);
    EXPECT_EQ(terminal->wait_exit(10000), 0);
    std::printf("ended %.2f s after SIGTERM\n", (monotonic_ns() - t0) / 1e9);
    close(listener);
}

// However fast the controller sends, the axis values go out at most twice a second, and the
// rest only when it changes.
TEST(PlantRates, PositionsAtMostTwiceASecondUnderAFlood) {
    if (!Broker::present()) GTEST_SKIP() << "mosquitto is not installed";
    Broker broker;
    ASSERT_TRUE(broker.start());
    BrokerWatch watch(broker.port(), "flooded/#");
    TempDir dir;
    Simulator sim;
    ASSERT_TRUE(sim.start({"flood", "--seconds", "30"}));
    ChildProcess terminal({terminal_binary()},
                          plant_env(sim.pty_path, "", broker.address(), "flooded"), dir.path(),
                          "terminal");
    ASSERT_TRUE(wait_start(watch, "flooded/link", link_up, 20000)) << terminal.err();
    pause_ms(1000);
    const std::size_t from = watch.count();
    const std::int64_t t0 = monotonic_ns();
    pause_ms(4000);
    const double seconds = (monotonic_ns() - t0) / 1e9;
    int positions = 0, others = 0;
    const auto all = watch.all();
    for (std::size_t i = from; i < all.size(); ++i)
        (all[i].topic == "flooded/positions" ? positions : others) += 1;
    std::printf("under a flood: %.2f positions and %.2f other messages a second\n",
                positions / seconds, others / seconds);
    EXPECT_GT(positions, 0);
    // The period is the publisher's own clock: a loaded machine can only make it fewer.
    EXPECT_LE(positions, static_cast<int>(seconds / 0.5) + 1);
    terminal.signal(SIGTERM);
    EXPECT_EQ(terminal.wait_exit(10000), 0);
}

// Twenty terminals on one broker, each fed its own scenario by r47sim: every one's screen and
// message arrive under its own base.
TEST(PlantFleet, TwentyTerminalsOnOneBroker) {
    if (!Broker::present()) GTEST_SKIP() << "mosquitto is not installed";
    constexpr int fleet = 20;
    Broker broker;
    ASSERT_TRUE(broker.start());
    BrokerWatch watch(broker.port(), "fleet/#");
    TempDir dir;
    const int screens[] = {26, 33, 28, 31, 14, 38, 3, 21, 6, 0};
    struct Member {
        TempDir dir;  // each its own settings file, as each terminal has on its own PC
        Simulator sim;
        std::unique_ptr<ChildProcess> terminal;
        int screen = 0, code = 0;
    };
    std::vector<std::unique_ptr<Member>> members;
    for (int i = 0; i < fleet; ++i) {
        auto m = std::make_unique<Member>();
        m->screen = screens[i % 10];
        m->code = i % 3 == 0 ? 0 : i % 3 == 1 ? 20 + i : 100 + i;
        const std::string scenario = dir.file("grinder" + std::to_string(i) + ".r47");
        std::ofstream(scenario) << "set screen_number " << m->screen << ", message_code " << m->code
                                << "\nsend U every 300 ms\nwait 120 s\n";
        ASSERT_TRUE(m->sim.start({"play", scenario})) << i;
        auto env = plant_env(m->sim.pty_path, "", broker.address(), "fleet/" + std::to_string(i));
        // Twenty terminals on one machine, each on its own COM1: each its own client id, as
        // each has on its own machine.
        env["R47CLCD_MQTT_CLIENT_ID"] = "r47clcd-fleet-" + std::to_string(i);
        m->terminal = std::make_unique<ChildProcess>(std::vector<std::string>{terminal_binary()},
                                                     env, m->dir.path(), "terminal");
        members.push_back(std::move(m));
    }
    for (int i = 0; i < fleet; ++i) {
        const Member& m = *members[i];
        const std::string t = "fleet/" + std::to_string(i);
        EXPECT_TRUE(wait_start(watch, t + "/screen", screen_is(m.screen), 30000))
            << i << ": " << m.terminal->err();
        const char* kind = m.code == 0 ? "none" : m.code < 100 ? "error" : "hint";
        BrokerWatch::Message got;
        EXPECT_TRUE(watch.wait_for(
            [&](const BrokerWatch::Message& g) {
                return g.topic == t + "/message" &&
                       g.payload.rfind(
                           "{\"code\":" + std::to_string(m.code) + ",\"kind\":\"" + kind + "\"",
                           0) == 0;
            },
            10000, got))
            << i << ": " << watch.last(t + "/message");
        EXPECT_TRUE(wait_start(watch, t + "/link", link_up, 5000)) << i;
    }
    for (auto& m : members) m->terminal->signal(SIGTERM);
    for (int i = 0; i < fleet; ++i) {
        EXPECT_EQ(members[i]->terminal->wait_exit(15000), 0)
            << i << ": " << members[i]->terminal->err();
        EXPECT_TRUE(watch.wait_for("fleet/" + std::to_string(i) + "/online", "0", 5000)) << i;
    }
}

}  // namespace r47::test

#endif  // R47_HAVE_MQTT
