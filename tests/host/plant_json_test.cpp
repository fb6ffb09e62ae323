// The plant publisher's payloads from what the terminal shows, without a broker: the typed JSON
// topics (read back with a strict parser), and the Sparkplug B node's birth, data, death and
// commands (read back with the payload schema's own decoder).
#ifdef R47_HAVE_MQTT
#include "host/plant/plant_json.h"

#include <memory>
#include <set>

#include "host/entry/pass_report_source.h"
#include "host/json_value.h"
#include "host/plant/plant_config.h"
#include "host/plant/sparkplug/sparkplug.h"
#include "screens/screen_fixture.h"
#include "sparkplug_b.pb-c.h"

namespace r47::test {

namespace {

constexpr std::int64_t t0 = 1'798'126'045'066;  // 2026-12-24T15:27:25.066Z

host::PlantTimes times_at(std::int64_t ms) {
    return {ms, ms, ms, ms, ms};
}

Json parsed(const std::string& text) {
    Json j;
    std::string error;
    EXPECT_TRUE(Json::parse(text, j, error)) << error << ": " << text;
    return j;
}

using Payload = R47__Sparkplug__Payload;
using Decoded = std::unique_ptr<Payload, void (*)(Payload*)>;

Decoded decoded(const std::vector<std::uint8_t>& bytes) {
    return {r47__sparkplug__payload__unpack(nullptr, bytes.size(), bytes.data()), [](Payload* p) {
                if (p != nullptr) r47__sparkplug__payload__free_unpacked(p, nullptr);
            }};
}

const R47__Sparkplug__Payload__Metric* metric_named(const Payload& p, const std::string& name) {
    for (std::size_t k = 0; k < p.n_metrics; ++k)
        if (p.metrics[k]->name != nullptr && name == p.metrics[k]->name) return p.metrics[k];
    return nullptr;
}

}  // namespace

class PlantTyped : public ScreenTest {};

TEST_F(PlantTyped, PositionsAreNumbersWithTheirTextsAndUnits) {
    struct Case {
        const char* fields;
        const char* json;
    };
    const Case cases[] = {
        {"screen_number 26, position_value 105.918, difference_base 1, difference_ref_a 0.5, "
         "last_value -5, override_percent 100, offset_value -0.002",
         R"j({"X":105.918,"X_text":"105.918","A":0.500,"A_text":"0.500","Z":-5.000,"Z_text":"-5.000","override":100,"offset":-2,"unit":{"X":"mm","A":"mm","Z":"mm","override":"%","offset":"µm"},"ts":"2026-12-24T15:27:25.066Z"})j"},
        {"screen_number 38, screen_flags 0x40, difference_ref_v -1",
         R"j({"X":105.918,"X_text":"105.918","V":2.000,"V_text":"2.000","Z":-5.000,"Z_text":"-5.000","unit":{"X":"mm","V":"mm","Z":"mm"},"ts":"2026-12-24T15:27:25.066Z"})j"},
        // The value-entry screen: an unlabelled value, of no unit the terminal knows.
        {"screen_number 8, setup_value -0.25",
         R"j({"value":-0.250,"value_text":"-0.250","V":2.000,"V_text":"2.000","Z":-5.000,"Z_text":"-5.000","unit":{"V":"mm","Z":"mm"},"ts":"2026-12-24T15:27:25.066Z"})j"},
        {"screen_number 3", R"j({"ts":"2026-12-24T15:27:25.066Z"})j"},
    };
    for (const Case& c : cases) {
        show(c.fields);
        const std::string got = host::plant_positions_payload(
            host::plant_state_from(host::read_pass_report()), times_at(t0), host::PlantJson::typed);
        EXPECT_EQ(got, c.json) << c.fields;
        parsed(got);
    }
}

TEST_F(PlantTyped, EveryTopicIsJsonWithItsTime) {
    show("screen_number 27, message_code 57");
    host::PlantState s = host::plant_state_from(host::read_pass_report());
    s.selector = 2;
    host::PlantTimes t{t0, t0 + 1, t0 + 2, t0 + 3, t0 + 4};
    EXPECT_EQ(host::plant_link_payload(s, t, host::PlantJson::typed),
              R"({"state":"up","up":true,"ts":"2026-12-24T15:27:25.066Z"})");
    EXPECT_EQ(host::plant_screen_payload(s, t, host::PlantJson::typed),
              R"({"number":27,"name":"p_program_run","ts":"2026-12-24T15:27:25.067Z"})");
    EXPECT_EQ(host::plant_message_payload(s, t, host::PlantJson::typed),
              R"({"code":57,"kind":"error","text":"ERROR 57:","ts":"2026-12-24T15:27:25.068Z"})");
    EXPECT_EQ(host::plant_mode_payload(s, t),
              R"({"selector":2,"name":"cycle","ts":"2026-12-24T15:27:25.070Z"})");
    // The older form, for a plant that reads it.
    EXPECT_EQ(host::plant_link_payload(s, t, host::PlantJson::strings), "up");
    EXPECT_EQ(host::plant_screen_payload(s, t, host::PlantJson::strings), "27");
    EXPECT_EQ(host::plant_message_payload(s, t, host::PlantJson::strings),
              R"({"code":57,"kind":"error","text":"ERROR 57:"})");

    host::PlantInfo info{"0.1.0", "grinder7", "COM1", "/dev/ttyUSB0", "r47clcd-grinder7-COM1",
                         "json",  t0 - 60'000};
    const Json i = parsed(host::plant_info_json(info, t0));
    EXPECT_EQ(i["version"].text, "0.1.0");
    EXPECT_EQ(i["device"].text, "/dev/ttyUSB0");
    EXPECT_EQ(i["started"].text, "2026-12-24T15:26:25.066Z");
    EXPECT_TRUE(i["layout"].is(Json::Type::number));
    EXPECT_EQ(i["ts"].text, "2026-12-24T15:27:25.066Z");

    // After an orderly end nobody knows.
    const Json link = parsed(host::plant_link_unknown(t0, host::PlantJson::typed));
    EXPECT_EQ(link["state"].text, "unknown");
    EXPECT_TRUE(link["up"].is(Json::Type::null));
    EXPECT_TRUE(parsed(host::plant_screen_unknown(t0, host::PlantJson::typed))["number"].is(
        Json::Type::null));
}

TEST(PlantNames, ScreensAndSelector) {
    struct Case {
        int screen;
        const char* name;
    };
    const Case cases[] = {
        {0, "manual"},       {27, "p_program_run"}, {38, "dressing_edit"}, {22, "diagnostic_mode"},
        {2, "unknown_mode"}, {254, "unknown_mode"}, {255, "none"}};
    for (const Case& c : cases)
        EXPECT_STREQ(host::plant_screen_name(static_cast<std::uint8_t>(c.screen)), c.name)
            << c.screen;
    EXPECT_STREQ(host::plant_selector_name(0), "manual");
    EXPECT_STREQ(host::plant_selector_name(4), "arrow_to_diamond");
    EXPECT_STREQ(host::plant_selector_name(5), "unknown");
}

TEST(PlantNames, BoxTextsBecomeNumbersOnlyWhenTheyAreNumbers) {
    struct Case {
        const char* text;
        const char* json;
    };
    const Case cases[] = {{"105.918", "105.918"}, {"-0.500", "-0.500"}, {"0", "0"},
                          {"-2", "-2"},           {"", "null"},         {"-", "null"},
                          {"1.", "null"},         {"01.5", "null"},     {"1e3", "null"},
                          {"12 ", "null"}};
    for (const Case& c : cases) EXPECT_EQ(host::json_number(c.text), c.json) << c.text;
}

TEST(PlantNames, ClientAndNodeIds) {
    EXPECT_EQ(host::node_id_for("hall/3+#"), "hall_3__");
    std::string error;
    EXPECT_TRUE(host::sparkplug::check_id("grinder7", error));
    for (const char* bad : {"", "a/b", "a+", "#", "tab\there"})
        EXPECT_FALSE(host::sparkplug::check_id(bad, error)) << bad;
}

class PlantSparkplug : public ScreenTest {
  protected:
    host::PlantInfo info{"0.1.0", "grinder7", "COM1", "/dev/ttyUSB0", "id", "sparkplug", t0};
    host::sparkplug::Node node{"plant", "grinder7"};
};

TEST_F(PlantSparkplug, BirthNamesEveryMetricWithItsTypeAliasAndUnit) {
    EXPECT_EQ(node.topic("NBIRTH"), "spBv1.0/plant/NBIRTH/grinder7");
    show(
        "screen_number 26, message_code 57, position_value 105.918, offset_value -0.002, "
        "override_percent 100");
    host::PlantState s = host::plant_state_from(host::read_pass_report());
    s.selector = 3;
    const auto birth = decoded(node.birth(s, times_at(t0), info, t0 + 5, 7));
    ASSERT_TRUE(birth);
    EXPECT_TRUE(birth->has_seq);
    EXPECT_EQ(birth->seq, 0u);
    EXPECT_EQ(birth->timestamp, static_cast<std::uint64_t>(t0 + 5));
    std::set<std::uint64_t> aliases;
    for (std::size_t k = 0; k < birth->n_metrics; ++k) {
        const auto& m = *birth->metrics[k];
        ASSERT_NE(m.name, nullptr);
        EXPECT_TRUE(m.has_datatype) << m.name;
        if (std::string(m.name) != "bdSeq") {
            EXPECT_TRUE(m.has_alias) << m.name;
            EXPECT_TRUE(aliases.insert(m.alias).second) << m.name << ": alias twice";
        }
    }
    struct Want {
        const char* name;
        std::uint32_t type;
        const char* unit;
    };
    const Want wants[] = {
        {"bdSeq", host::sparkplug::int64, nullptr},
        {"Node Control/Rebirth", host::sparkplug::boolean, nullptr},
        {"Properties/Version", host::sparkplug::string, nullptr},
        {"Link/Up", host::sparkplug::boolean, nullptr},
        {"Screen/Number", host::sparkplug::uint8, nullptr},
        {"Screen/Name", host::sparkplug::string, nullptr},
        {"Message/Code", host::sparkplug::uint8, nullptr},
        {"Message/Kind", host::sparkplug::string, nullptr},
        {"Message/Text", host::sparkplug::string, nullptr},
        {"Mode/Selector", host::sparkplug::uint8, nullptr},
        {"Positions/Position", host::sparkplug::double_, "mm"},
        {"Positions/Z", host::sparkplug::double_, "mm"},
        {"Positions/Override", host::sparkplug::uint8, "%"},
        {"Positions/Offset", host::sparkplug::int32, "µm"},
    };
    for (const Want& w : wants) {
        const auto* m = metric_named(*birth, w.name);
        ASSERT_NE(m, nullptr) << w.name;
        EXPECT_EQ(m->datatype, w.type) << w.name;
        if (w.unit == nullptr) continue;
        ASSERT_NE(m->properties, nullptr) << w.name;
        ASSERT_EQ(m->properties->n_keys, 1u);
        EXPECT_STREQ(m->properties->keys[0], "engUnit");
        EXPECT_STREQ(m->properties->values[0]->string_value, w.unit) << w.name;
    }
    EXPECT_EQ(metric_named(*birth, "bdSeq")->long_value, 7u);
    EXPECT_FALSE(metric_named(*birth, "Node Control/Rebirth")->boolean_value);
    EXPECT_DOUBLE_EQ(metric_named(*birth, "Positions/Position")->double_value, 105.918);
    EXPECT_EQ(static_cast<std::int32_t>(metric_named(*birth, "Positions/Offset")->int_value), -2);
    EXPECT_STREQ(metric_named(*birth, "Screen/Name")->string_value, "p_program_edit");
    EXPECT_STREQ(metric_named(*birth, "Mode/Name")->string_value, "arrow_to_n");
    EXPECT_EQ(metric_named(*birth, "Message/Code")->int_value, 57u);

    // A screen without the panel: its boxes are null, not zero.
    show("screen_number 3");
    const auto none = decoded(
        node.birth(host::plant_state_from(host::read_pass_report()), times_at(t0), info, t0, 7));
    EXPECT_TRUE(metric_named(*none, "Positions/Position")->is_null);
    EXPECT_TRUE(metric_named(*none, "Positions/Override")->is_null);
}

TEST_F(PlantSparkplug, DataCarriesWhatChangedAndTheSequenceWraps) {
    show("screen_number 26, message_code 0, position_value 1");
    host::PlantState s = host::plant_state_from(host::read_pass_report());
    node.birth(s, times_at(t0), info, t0, 0);
    EXPECT_TRUE(node.data(s, times_at(t0), info, t0, true).empty()) << "nothing changed";

    // The message changes: only its metrics, by alias, with the sequence number.
    show("message_code 57");
    host::PlantState m = host::plant_state_from(host::read_pass_report());
    const auto data = decoded(node.data(m, times_at(t0 + 10), info, t0 + 10, true));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->seq, 1u);
    ASSERT_EQ(data->n_metrics, 3u);  // code, kind, text
    for (std::size_t k = 0; k < data->n_metrics; ++k) {
        EXPECT_EQ(data->metrics[k]->name, nullptr);
        EXPECT_TRUE(data->metrics[k]->has_alias);
        EXPECT_EQ(data->metrics[k]->timestamp, static_cast<std::uint64_t>(t0 + 10));
    }

    // An axis value held back (its pace) goes out with the next data that may carry it.
    show("position_value 2");
    host::PlantState p = host::plant_state_from(host::read_pass_report());
    EXPECT_TRUE(node.positions_differ(p, times_at(t0), info));
    EXPECT_TRUE(node.data(p, times_at(t0), info, t0, false).empty());
    EXPECT_EQ(decoded(node.data(p, times_at(t0), info, t0, true))->n_metrics, 1u);
    EXPECT_FALSE(node.positions_differ(p, times_at(t0), info));

    // 0 to 255 and round again, over the birth and the data after it.
    std::vector<int> seqs;
    for (int i = 0; i < 300; ++i) {
        p.message_code = static_cast<std::uint8_t>(i % 2 == 0 ? 1 : 2);
        const auto d = decoded(node.data(p, times_at(t0), info, t0, true));
        ASSERT_TRUE(d);
        seqs.push_back(static_cast<int>(d->seq));
    }
    EXPECT_EQ(seqs.front(), 3);
    for (std::size_t k = 1; k < seqs.size(); ++k) EXPECT_EQ(seqs[k], (seqs[k - 1] + 1) % 256);
    // A rebirth starts the sequence again.
    EXPECT_EQ(decoded(node.birth(p, times_at(t0), info, t0, 0))->seq, 0u);
    EXPECT_EQ(node.next_seq(), 1);
}

TEST(PlantSparkplugDeath, CarriesBdSeqAndNoSequence) {
    const auto death = decoded(host::sparkplug::Node::death(12, t0));
    ASSERT_TRUE(death);
    EXPECT_FALSE(death->has_seq);
    ASSERT_EQ(death->n_metrics, 1u);
    EXPECT_STREQ(death->metrics[0]->name, "bdSeq");
    EXPECT_EQ(death->metrics[0]->datatype, host::sparkplug::int64);
    EXPECT_EQ(death->metrics[0]->long_value, 12u);
}

TEST(PlantSparkplugDeath, OnlyARebirthIsObeyed) {
    auto command = [](const char* name, std::uint64_t alias, bool value) {
        R47__Sparkplug__Payload__Metric m = R47__SPARKPLUG__PAYLOAD__METRIC__INIT;
        m.name = const_cast<char*>(name);
        if (alias != 0) {
            m.has_alias = true;
            m.alias = alias;
        }
        m.has_datatype = true;
        m.datatype = host::sparkplug::boolean;
        m.value_case = R47__SPARKPLUG__PAYLOAD__METRIC__VALUE_BOOLEAN_VALUE;
        m.boolean_value = value;
        R47__Sparkplug__Payload__Metric* list[] = {&m};
        Payload p = R47__SPARKPLUG__PAYLOAD__INIT;
        p.n_metrics = 1;
        p.metrics = list;
        std::vector<std::uint8_t> out(r47__sparkplug__payload__get_packed_size(&p));
        r47__sparkplug__payload__pack(&p, out.data());
        return out;
    };
    struct Case {
        std::vector<std::uint8_t> bytes;
        host::sparkplug::Command want;
        const char* names;
    };
    const Case cases[] = {
        {command("Node Control/Rebirth", 0, true), host::sparkplug::Command::rebirth, ""},
        {command(nullptr, 1, true), host::sparkplug::Command::rebirth, ""},
        {command("Node Control/Rebirth", 0, false), host::sparkplug::Command::other,
         "Node Control/Rebirth"},
        {command("Node Control/Reboot", 0, true), host::sparkplug::Command::other,
         "Node Control/Reboot"},
        {command("Mode/Selector\n4", 0, true), host::sparkplug::Command::other, "Mode/Selector?4"},
        {command(nullptr, 13, true), host::sparkplug::Command::other, "alias 13"},
        {{0xFF, 0xFF, 0xFF}, host::sparkplug::Command::unreadable, ""},
    };
    for (const Case& c : cases) {
        std::string names;
        EXPECT_EQ(host::sparkplug::read_command(c.bytes.data(), c.bytes.size(), names), c.want)
            << c.names;
        EXPECT_EQ(names, c.names);
    }
}

}  // namespace r47::test

#endif  // R47_HAVE_MQTT
