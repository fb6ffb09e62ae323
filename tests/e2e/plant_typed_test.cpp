// The real terminal's plant topics as a dashboard takes them, from a real broker on the loopback
// address: every retained topic typed JSON with its time, the birth information, the selector
// followed as the operator turns it, no stale "up" after an orderly end, and the axis values
// read by a parser that takes numbers only (as a metrics collector's JSON parser does).
#ifdef R47_HAVE_MQTT
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <regex>

#include "host/json_value.h"
#include "host/plant/plant_state.h"
#include "host/plant_broker.h"
#include "host/scripted/fields.h"
#include "host/terminal_process.h"
#include "host/x_display.h"

namespace r47::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes u_frame(const std::string& fields) {
    host::Image image{};
    std::string error;
    EXPECT_TRUE(host::apply_fields(image, fields, error)) << error;
    return host::build_frame(image, 'U');
}

// What a late subscriber gets: the retained message of each topic under base.
std::map<std::string, BrokerWatch::Message> retained(int port, const std::string& base,
                                                     std::size_t expected) {
    BrokerWatch late(port, base + "/#");
    std::map<std::string, BrokerWatch::Message> got;
    for (int i = 0; i < 40 && got.size() < expected; ++i) {
        pause_ms(50);
        for (const auto& m : late.all())
            if (m.retained) got[m.topic.substr(base.size() + 1)] = m;
    }
    pause_ms(200);  // and nothing more than that
    for (const auto& m : late.all())
        if (m.retained) got[m.topic.substr(base.size() + 1)] = m;
    return got;
}

Json parsed(const std::string& text) {
    Json j;
    std::string error;
    EXPECT_TRUE(Json::parse(text, j, error)) << error << ": " << text;
    return j;
}

bool is_time(const Json& ts) {
    static const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    return ts.is(Json::Type::string) && std::regex_match(ts.text, iso);
}

// The fields a numbers-only JSON parser makes of a message, as a metrics collector's "json"
// parser does (strings, booleans and objects are not fields): name and value.
std::map<std::string, double> numeric_fields(const std::string& payload) {
    std::map<std::string, double> fields;
    Json j;
    std::string error;
    if (!Json::parse(payload, j, error) || !j.is(Json::Type::object)) return fields;
    for (const auto& [key, value] : j.members)
        if (value.is(Json::Type::number)) fields[key] = value.number;
    return fields;
}

class PlantTypedBroker : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Broker::present()) GTEST_SKIP() << "mosquitto is not installed";
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(broker.start());
    }
    void start_terminal(std::map<std::string, std::string> extra = {},
                        const std::string& display = "") {
        auto env = terminal_env(pty.slave_path(), display);
        env["R47CLCD_MQTT"] = broker.address();
        env["R47CLCD_MQTT_TOPIC"] = base;
        for (const auto& [k, v] : extra) env[k] = v;
        terminal = std::make_unique<ChildProcess>(std::vector<std::string>{terminal_binary()}, env,
                                                  dir.path(), "terminal");
        ASSERT_FALSE(await_status_pair(pty, 20000).empty()) << terminal->err();
    }
    void end_terminal() {
        terminal->signal(SIGTERM);
        EXPECT_EQ(terminal->wait_exit(10000), 0) << terminal->err();
    }

    const std::string base = "plant/hall3/grinder7";
    TempDir dir;
    PtyPair pty;
    Broker broker;
    std::unique_ptr<ChildProcess> terminal;
};

}  // namespace

TEST_F(PlantTypedBroker, EveryRetainedTopicIsTypedWithItsTimeAndNoStaleUpAfterTheEnd) {
    BrokerWatch watch(broker.port(), base + "/#");
    const std::int64_t before_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count();
    start_terminal();
    pty.send(
        u_frame("screen_number 27, message_code 57, position_value 105.918, last_value -3, "
                "override_percent 80, offset_value -0.002"));
    BrokerWatch::Message m;
    ASSERT_TRUE(watch.wait_for(
        [](const BrokerWatch::Message& g) {
            return g.topic.ends_with("/positions") &&
                   g.payload.find("105.918") != std::string::npos;
        },
        10000, m))
        << terminal->err();
    ASSERT_TRUE(watch.wait_for(
        [](const BrokerWatch::Message& g) {
            return g.topic.ends_with("/link") && g.payload.find("\"up\"") != std::string::npos;
        },
        5000, m));

    auto topics = retained(broker.port(), base, 7);
    for (const char* leaf : {"online", "info", "link", "screen", "mode", "message", "positions"})
        ASSERT_EQ(topics.count(leaf), 1u) << leaf << " is not retained";
    EXPECT_EQ(topics.count("events"), 0u) << "events are not retained";
    for (const auto& [leaf, msg] : topics) {
        const Json j = parsed(msg.payload);
        if (leaf == "online") {
            // The last will's plain 1 or 0: a JSON number too.
            EXPECT_TRUE(j.is(Json::Type::number)) << msg.payload;
            continue;
        }
        EXPECT_TRUE(is_time(j["ts"])) << leaf << ": " << msg.payload;
    }
    const Json info = parsed(topics["info"].payload);
    EXPECT_FALSE(info["version"].text.empty());
    EXPECT_EQ(info["port"].text, "COM1");
    EXPECT_EQ(info["device"].text, pty.slave_path());
    EXPECT_TRUE(is_time(info["started"]));
    EXPECT_EQ(info["client_id"].text.rfind("r47clcd-", 0), 0u);
    EXPECT_TRUE(info["layout"].is(Json::Type::number));
    const Json link = parsed(topics["link"].payload);
    EXPECT_EQ(link["state"].text, "up");
    EXPECT_TRUE(link["up"].b);
    const Json screen = parsed(topics["screen"].payload);
    EXPECT_EQ(screen["number"].number, 27);
    EXPECT_EQ(screen["name"].text, "p_program_run");
    const Json message = parsed(topics["message"].payload);
    EXPECT_EQ(message["code"].number, 57);
    EXPECT_EQ(message["kind"].text, "error");
    const Json mode = parsed(topics["mode"].payload);
    EXPECT_EQ(mode["selector"].number, 0);
    EXPECT_EQ(mode["name"].text, "manual");
    const Json positions = parsed(topics["positions"].payload);
    struct Want {
        const char* key;
        double value;
        const char* unit;
    };
    for (const Want& w : {Want{"X", 105.918, "mm"}, Want{"A", 0, "mm"}, Want{"Z", -3, "mm"},
                          Want{"override", 80, "%"}, Want{"offset", -2, "µm"}}) {
        EXPECT_TRUE(positions[w.key].is(Json::Type::number)) << w.key;
        EXPECT_DOUBLE_EQ(positions[w.key].number, w.value) << w.key;
        EXPECT_EQ(positions["unit"][w.key].text, w.unit) << w.key;
    }
    EXPECT_EQ(positions["X_text"].text, "105.918");
    // The screen's time is the frame's, after the start; the positions' no earlier.
    EXPECT_GE(screen["ts"].text, host::iso_time(before_ms));

    // An orderly end: whoever looks later is told that nobody knows, never the last "up".
    end_terminal();
    topics = retained(broker.port(), base, 7);
    EXPECT_EQ(topics["online"].payload, "0");
    EXPECT_EQ(parsed(topics["link"].payload)["state"].text, "unknown");
    EXPECT_TRUE(parsed(topics["screen"].payload)["number"].is(Json::Type::null));
    for (const auto& [leaf, msg] : topics) {
        EXPECT_EQ(msg.payload.find(R"("state":"up")"), std::string::npos) << leaf;
        EXPECT_EQ(msg.payload.find(R"("up":true)"), std::string::npos) << leaf;
    }
}

TEST_F(PlantTypedBroker, ANumbersOnlyParserReadsTheAxisValuesOfTheTypedFormOnly) {
    // The typed form is the default; the strings form is what a numbers-only parser drops.
    struct Case {
        const char* json;  // R47CLCD_MQTT_JSON, "" for the default
        std::map<std::string, double> fields;
    };
    const Case cases[] = {
        {"", {{"X", 12.5}, {"A", 0}, {"Z", -3}, {"override", 100}, {"offset", 7}}},
        {"strings", {}},
    };
    for (const Case& c : cases) {
        BrokerWatch watch(broker.port(), base + "/positions");
        start_terminal({{"R47CLCD_MQTT_JSON", c.json}});
        pty.send(
            u_frame("screen_number 26, position_value 12.5, last_value -3, "
                    "override_percent 100, offset_value 0.007"));
        BrokerWatch::Message m;
        ASSERT_TRUE(watch.wait_for(
            [](const BrokerWatch::Message& g) {
                return !g.retained && g.payload.find("12.5") != std::string::npos;
            },
            10000, m))
            << terminal->err();
        std::map<std::string, double> fields = numeric_fields(m.payload);
        EXPECT_EQ(fields, c.fields) << c.json << ": " << m.payload;
        if (c.fields.empty()) {
            EXPECT_EQ(m.payload,
                      R"({"X":"12.500","A":"0.000","Z":"-3.000","override":"100","offset":"7"})");
        }
        end_terminal();
        terminal.reset();
    }
}

TEST_F(PlantTypedBroker, ModeFollowsTheSelectorAsTheOperatorTurnsIt) {
    std::string missing;
    if (!XDisplay::tools_present(missing)) GTEST_SKIP() << missing << " is not installed";
    XDisplay x;
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    std::ofstream(dir.file("R47CLCD.CFG"), std::ios::binary) << '\x01';
    BrokerWatch watch(broker.port(), base + "/mode");
    start_terminal({}, x.name());
    BrokerWatch::Message first;
    ASSERT_TRUE(watch.wait_for(
        [](const BrokerWatch::Message& g) {
            return g.payload.rfind(R"({"selector":1,"name":"dressing",)", 0) == 0;
        },
        10000, first))
        << terminal->err();
    const unsigned long window = x.find_window("r47clcd", 10000);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(x.focus(window, 10000));
    struct Turn {
        const char* key;
        int selector;
        const char* name;
    };
    for (const Turn& t : {Turn{"Right", 2, "cycle"}, Turn{"Left", 1, "dressing"}}) {
        const std::size_t seen = watch.count();
        x.run(std::string("xdotool key ") + t.key);
        // The controller hears it, and so does the broker.
        EXPECT_TRUE(await_pair(pty, 0x0F,
                               host::status_byte(static_cast<std::uint8_t>(t.selector), 0), 5000))
            << t.key;
        BrokerWatch::Message m;
        ASSERT_TRUE(watch.wait_for(
            [&](const BrokerWatch::Message& g) {
                return g.payload.rfind("{\"selector\":" + std::to_string(t.selector) +
                                           ",\"name\":\"" + t.name + "\",",
                                       0) == 0;
            },
            5000, m, seen))
            << t.key << ": " << watch.last(base + "/mode");
    }
    end_terminal();
}

}  // namespace r47::test

#endif  // R47_HAVE_MQTT
