// The real terminal as a Sparkplug B edge node on a real broker (loopback), its payloads read by
// the reference decoder of the npm package sparkplug-payload under node: the birth with every
// metric, the data with its sequence running 0 to 255 and round again, the death at an orderly
// end and as the last will; a rebirth request answered, and any other command changing nothing
// on the line.
#ifdef R47_HAVE_MQTT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <mutex>

#include "host/json_value.h"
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

const std::string source_dir = R47_SOURCE_DIR "/tests/e2e/sparkplug";

// The decoder's packages in the build tree, installed once per run from the committed lock
// (each package checked against its recorded hash, no install script run). Empty, with the
// reason, when npm is missing or cannot reach its registry.
const std::string& decoder_modules(std::string& why) {
    static std::string reason;
    static const std::string dir = [] {
        if (!on_path("node") || !on_path("npm")) {
            reason = "node and npm are not installed (scripts/deps test)";
            return std::string();
        }
        const std::string prefix = R47_BINARY_DIR "/npm-sparkplug";
        // Installed before from the same lock: kept.
        if (access((prefix + "/node_modules/sparkplug-payload/package.json").c_str(), F_OK) != 0 ||
            read_text(prefix + "/package-lock.json") !=
                read_text(source_dir + "/package-lock.json")) {
            mkdir(prefix.c_str(), 0755);
            const std::string out =
                capture("cp " + source_dir + "/package.json " + source_dir + "/package-lock.json " +
                        prefix + "/ && npm ci --prefix " + prefix +
                        " --ignore-scripts --no-audit --no-fund 2>&1; echo exit=$?");
            if (out.find("exit=0") == std::string::npos) {
                for (const char* offline : {"ENOTFOUND", "EAI_AGAIN", "ECONNREFUSED", "ETIMEDOUT",
                                            "ENETUNREACH", "network"})
                    if (out.find(offline) != std::string::npos) {
                        reason = "npm cannot reach its registry: " + out.substr(0, 300);
                        return std::string();
                    }
                ADD_FAILURE() << "npm ci failed: " << out;
                reason = "npm ci failed";
                return std::string();
            }
        }
        return prefix + "/node_modules";
    }();
    why = reason;
    return dir;
}

// Each payload decoded by the reference decoder, as JSON.
std::vector<Json> decode(const std::string& modules, const std::vector<std::string>& payloads,
                         const TempDir& dir) {
    std::string files;
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        const std::string f = dir.file("payload-" + std::to_string(i));
        std::ofstream(f, std::ios::binary) << payloads[i];
        files += " " + f;
    }
    const std::string out =
        capture("NODE_PATH=" + modules + " node " + source_dir + "/spb.js decode" + files);
    std::vector<Json> decoded;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        Json j;
        std::string error;
        EXPECT_TRUE(Json::parse(out.substr(at, end - at), j, error)) << error;
        EXPECT_FALSE(j.has("error")) << j["error"].text;
        decoded.push_back(std::move(j));
        at = end + 1;
    }
    EXPECT_EQ(decoded.size(), payloads.size()) << out;
    return decoded;
}

const Json* metric(const Json& payload, const std::string& name) {
    for (const Json& m : payload["metrics"].items)
        if (m["name"].text == name) return &m;
    return nullptr;
}

class PlantSparkplugBroker : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Broker::present()) GTEST_SKIP() << "mosquitto is not installed";
        std::string why;
        modules = decoder_modules(why);
        if (modules.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(broker.start());
    }
    void start_terminal() {
        auto env = terminal_env(pty.slave_path(), "");
        env["R47CLCD_MQTT"] = broker.address();
        env["R47CLCD_MQTT_FORMAT"] = "sparkplug";
        env["R47CLCD_SPARKPLUG_GROUP"] = "hall3";
        env["R47CLCD_SPARKPLUG_NODE"] = "grinder7";
        terminal = std::make_unique<ChildProcess>(std::vector<std::string>{terminal_binary()}, env,
                                                  dir.path(), "terminal");
        ASSERT_FALSE(await_status_pair(pty, 20000).empty()) << terminal->err();
    }
    // The payloads of one message type so far, from the watch's index from on.
    std::vector<std::string> of(BrokerWatch& watch, const char* type, std::size_t from = 0) {
        std::vector<std::string> out;
        const auto all = watch.all();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].topic == topic(type)) out.push_back(all[i].payload);
        return out;
    }
    bool wait_type(BrokerWatch& watch, const char* type, std::size_t from, int timeout_ms) {
        BrokerWatch::Message m;
        return watch.wait_for([&](const BrokerWatch::Message& g) { return g.topic == topic(type); },
                              timeout_ms, m, from);
    }
    std::string topic(const char* type) const {
        return std::string("spBv1.0/hall3/") + type + "/grinder7";
    }
    // A command to the node, encoded by the reference encoder.
    void command(const std::string& metrics_json) {
        const std::string file = dir.file("ncmd.bin");
        const std::string json = dir.file("ncmd.json");
        std::ofstream(json) << R"({"timestamp":1,"metrics":)" << metrics_json << "}";
        capture("NODE_PATH=" + modules + " node " + source_dir + "/spb.js encode " + file + " < " +
                json);
        capture("mosquitto_pub -h 127.0.0.1 -p " + std::to_string(broker.port()) + " -t " +
                topic("NCMD") + " -f " + file);
    }

    std::string modules;
    TempDir dir;
    PtyPair pty;
    Broker broker;
    std::unique_ptr<ChildProcess> terminal;
};

}  // namespace

TEST_F(PlantSparkplugBroker, BirthDataWithWrappingSequenceAndDeath) {
    BrokerWatch watch(broker.port(), "spBv1.0/#");
    start_terminal();
    pty.send(
        u_frame("screen_number 27, message_code 57, position_value 105.918, "
                "override_percent 80, offset_value -0.002"));
    ASSERT_TRUE(wait_type(watch, "NBIRTH", 0, 10000)) << terminal->err();
    // The frame's values after the birth, as data.
    pause_ms(1500);

    const auto births = decode(modules, of(watch, "NBIRTH"), dir);
    ASSERT_EQ(births.size(), 1u);
    const Json& birth = births[0];
    EXPECT_EQ(birth["seq"].number, 0);
    EXPECT_TRUE(birth["timestamp"].is(Json::Type::number));
    struct Want {
        const char* name;
        const char* type;
        const char* unit;
    };
    for (const Want& w :
         {Want{"bdSeq", "Int64", nullptr}, Want{"Node Control/Rebirth", "Boolean", nullptr},
          Want{"Properties/Version", "String", nullptr},
          Want{"Properties/Started", "DateTime", nullptr}, Want{"Link/Up", "Boolean", nullptr},
          Want{"Screen/Number", "UInt8", nullptr}, Want{"Screen/Name", "String", nullptr},
          Want{"Message/Code", "UInt8", nullptr}, Want{"Message/Kind", "String", nullptr},
          Want{"Message/Text", "String", nullptr}, Want{"Mode/Selector", "UInt8", nullptr},
          Want{"Mode/Name", "String", nullptr}, Want{"Positions/Position", "Double", "mm"},
          Want{"Positions/Difference", "Double", "mm"}, Want{"Positions/Z", "Double", "mm"},
          Want{"Positions/Override", "UInt8", "%"}, Want{"Positions/Offset", "Int32", "µm"}}) {
        const Json* m = metric(birth, w.name);
        ASSERT_NE(m, nullptr) << w.name;
        EXPECT_EQ((*m)["type"].text, w.type) << w.name;
        if (std::string(w.name) != "bdSeq") {
            EXPECT_TRUE((*m)["alias"].is(Json::Type::number)) << w.name;
        }
        if (w.unit != nullptr) {
            EXPECT_EQ((*m)["properties"]["engUnit"]["value"].text, w.unit) << w.name;
        }
    }
    const std::int64_t bd_seq =
        static_cast<std::int64_t>((*metric(birth, "bdSeq"))["value"].number);
    EXPECT_FALSE((*metric(birth, "Node Control/Rebirth"))["value"].b);

    // What the birth or the data after it says of the frame: the last value per alias.
    std::map<double, const Json*> by_alias;
    for (const Json& m : birth["metrics"].items) by_alias[m["alias"].number] = &m;
    const auto early = decode(modules, of(watch, "NDATA"), dir);
    std::map<std::string, Json> last;
    for (const Json& m : birth["metrics"].items) last[m["name"].text] = m["value"];
    for (const Json& d : early)
        for (const Json& m : d["metrics"].items)
            last[(*by_alias[m["alias"].number])["name"].text] = m["value"];
    EXPECT_EQ(last["Screen/Number"].number, 27);
    EXPECT_EQ(last["Screen/Name"].text, "p_program_run");
    EXPECT_EQ(last["Message/Code"].number, 57);
    EXPECT_EQ(last["Message/Kind"].text, "error");
    EXPECT_TRUE(last["Link/Up"].b);
    EXPECT_DOUBLE_EQ(last["Positions/Position"].number, 105.918);
    EXPECT_EQ(last["Positions/Override"].number, 80);
    EXPECT_EQ(last["Positions/Offset"].number, -2);

    // Enough changes to take the sequence round: each message code its own data message.
    // Each frame waits for the data message of the one before: the terminal shows (and so
    // reports) the last of the frames that came in one wake-up.
    const std::size_t from = watch.count();
    const std::int64_t t0 = monotonic_ns();
    for (int i = 0; i < 270; ++i) {
        const std::size_t sent = watch.count();
        pty.send(u_frame("screen_number 27, message_code " + std::to_string(i % 2 == 0 ? 1 : 2) +
                         ", position_value 105.918, override_percent 80, offset_value -0.002"));
        ASSERT_TRUE(wait_type(watch, "NDATA", sent, 5000)) << i;
    }
    std::printf("270 data messages in %.1f s\n", (monotonic_ns() - t0) / 1e9);
    const auto data = decode(modules, of(watch, "NDATA", from), dir);
    ASSERT_GT(data.size(), 256u) << "fewer data messages than a round of the sequence";
    bool wrapped = false;
    for (std::size_t k = 1; k < data.size(); ++k) {
        const int prev = static_cast<int>(data[k - 1]["seq"].number);
        const int seq = static_cast<int>(data[k]["seq"].number);
        EXPECT_EQ(seq, (prev + 1) % 256) << "message " << k;
        EXPECT_LE(seq, 255);
        if (prev == 255 && seq == 0) wrapped = true;
    }
    EXPECT_TRUE(wrapped);

    // The orderly end: the death, with the birth's bdSeq.
    terminal->signal(SIGTERM);
    EXPECT_EQ(terminal->wait_exit(10000), 0);
    ASSERT_TRUE(wait_type(watch, "NDEATH", 0, 5000));
    // One death: said by the terminal, and the connection closed in order (no will after it).
    pause_ms(1000);
    const auto deaths = decode(modules, of(watch, "NDEATH"), dir);
    ASSERT_EQ(deaths.size(), 1u) << terminal->err();
    EXPECT_FALSE(deaths[0].has("seq"));
    ASSERT_NE(metric(deaths[0], "bdSeq"), nullptr);
    EXPECT_EQ((*metric(deaths[0], "bdSeq"))["value"].number, bd_seq);
    EXPECT_EQ(terminal->err().find("AddressSanitizer"), std::string::npos) << terminal->err();
}

TEST_F(PlantSparkplugBroker, RebirthOnRequestAndNoOtherCommandReachesTheLine) {
    BrokerWatch watch(broker.port(), "spBv1.0/#");
    start_terminal();
    pty.send(u_frame("screen_number 26, message_code 0"));
    ASSERT_TRUE(wait_type(watch, "NBIRTH", 0, 10000)) << terminal->err();
    pause_ms(1000);

    // Commands a host might send to take over the machine: none is obeyed, each said in one
    // line, and the line carries nothing but the terminal's own status pairs.
    pty.receive(4096, 100);
    const std::size_t before = watch.count();
    command(R"([{"name":"Mode/Selector","type":"UInt8","value":4}])");
    command(R"([{"name":"Node Control/Reboot","type":"Boolean","value":true}])");
    command(R"([{"name":"Node Control/Rebirth","type":"Boolean","value":false}])");
    Bytes line;
    for (int i = 0; i < 35; ++i) {
        // The controller keeps talking, so the link stays up.
        if (i % 10 == 0) pty.send(u_frame("screen_number 26, message_code 0"));
        Bytes more = pty.receive(4096, 100);
        line.insert(line.end(), more.begin(), more.end());
    }
    ASSERT_FALSE(line.empty()) << "not even a status pair in 3.5 s";
    for (std::size_t k = 0; k < line.size(); k += 2) {
        ASSERT_EQ(line[k], 0x0F) << "byte " << k << " is not a status pair's";
        ASSERT_LT(k + 1, line.size());
        EXPECT_EQ(line[k + 1], host::status_byte(0, 0)) << "the selector moved";
    }
    EXPECT_TRUE(of(watch, "NBIRTH", before).empty()) << "a birth without a rebirth request";
    EXPECT_TRUE(of(watch, "NDATA", before).empty()) << "the state changed";
    int ignored = 0;
    for (std::size_t at = terminal->err().find("ignored a command"); at != std::string::npos;
         at = terminal->err().find("ignored a command", at + 1))
        ++ignored;
    EXPECT_EQ(ignored, 3) << terminal->err();

    // The rebirth request: a new birth, the sequence from 0, the same bdSeq.
    command(R"([{"name":"Node Control/Rebirth","type":"Boolean","value":true}])");
    ASSERT_TRUE(wait_type(watch, "NBIRTH", before, 5000)) << terminal->err();
    const auto births = decode(modules, of(watch, "NBIRTH"), dir);
    ASSERT_EQ(births.size(), 2u);
    EXPECT_EQ(births[1]["seq"].number, 0);
    EXPECT_EQ((*metric(births[1], "bdSeq"))["value"].number,
              (*metric(births[0], "bdSeq"))["value"].number);
    EXPECT_EQ((*metric(births[1], "Screen/Number"))["value"].number, 26);

    // Killed: the broker says the death for it, from the will.
    const std::size_t alive = watch.count();
    terminal->signal(SIGKILL);
    terminal->wait_exit(10000);
    ASSERT_TRUE(wait_type(watch, "NDEATH", alive, 10000));
    const auto deaths = decode(modules, of(watch, "NDEATH", alive), dir);
    ASSERT_EQ(deaths.size(), 1u);
    EXPECT_EQ((*metric(deaths[0], "bdSeq"))["value"].number,
              (*metric(births[0], "bdSeq"))["value"].number);
}

}  // namespace r47::test

#endif  // R47_HAVE_MQTT
