// What the plant publisher reads from the terminal after a pass, and the texts the broker gets.
#ifdef R47_HAVE_MQTT
#include "host/plant/plant_state.h"

#include <sys/stat.h>

#include <fstream>

#include "host/entry/pass_report_source.h"
#include "host/plant/plant_config.h"
#include "host/pty_pair.h"
#include "link/receiver.h"
#include "screens/screen_fixture.h"

namespace r47::test {

class PlantRead : public ScreenTest {};

TEST_F(PlantRead, MessageIsWhatTheStripShowsWithTheLinkUp) {
    struct Case {
        const char* fields;
        const char* json;
    };
    const Case cases[] = {
        {"message_code 57", R"j({"code":57,"kind":"error","text":"ERROR 57:"})j"},
        {"message_code 22",
         R"j({"code":22,"kind":"error","text":"ERROR 22: Äußerste Tischlage (links)"})j"},
        {"message_code 20",
         R"j({"code":20,"kind":"error","text":"ERROR 20: Fehlerhafte Kommunikation\n mit der I/O-Tafel"})j"},
        {"message_code 12", R"j({"code":12,"kind":"error","text":""})j"},
        {"message_code 105", R"j({"code":105,"kind":"hint","text":"Warten 2"})j"},
        {"message_code 121", R"j({"code":121,"kind":"hint","text":"HINWEIS 121:"})j"},
        // The caution text covers the hint; the code still says which.
        {"message_code 105, caution_flags 1",
         R"j({"code":105,"kind":"caution","text":"VORSICHT, einige Daten und Achsen\nkönnen beschädigt sein"})j"},
        {"message_code 0, caution_flags 2", R"j({"code":0,"kind":"none","text":""})j"},
    };
    for (const Case& c : cases) {
        show(std::string("screen_number 26, caution_flags 0, ") + c.fields);
        EXPECT_EQ(host::message_json(host::plant_state_from(host::read_pass_report())), c.json)
            << c.fields;
    }
}

TEST_F(PlantRead, PositionsAreTheHeaderBoxesAsDrawn) {
    struct Case {
        const char* fields;
        const char* json;
    };
    const Case cases[] = {
        {"screen_number 26, position_value 123.456, difference_base 1, difference_ref_a 0.5, "
         "last_value -5, override_percent 100, offset_value -0.002",
         R"j({"X":"123.456","A":"0.500","Z":"-5.000","override":"100","offset":"-2"})j"},
        // Held by the controller: the box, and so the report, stands still.
        {"position_state 1, position_value 7",
         R"j({"X":"123.456","A":"0.500","Z":"-5.000","override":"100","offset":"-2"})j"},
        {"position_state 0, screen_flags 0x40, difference_ref_v -1",
         R"j({"X":"7.000","V":"2.000","Z":"-5.000","override":"100","offset":"-2"})j"},
        // The dressing list has neither override nor offset box.
        {"screen_number 38", R"j({"X":"7.000","V":"2.000","Z":"-5.000"})j"},
        // A screen without the panel shows no values.
        {"screen_number 3", "{}"},
    };
    for (const Case& c : cases) {
        show(c.fields);
        EXPECT_EQ(host::positions_json(host::plant_state_from(host::read_pass_report())), c.json)
            << c.fields;
    }
}

TEST_F(PlantRead, LinkAndScreenComeFromTheStateImage) {
    show("screen_number 26");
    link::comm_lost = 1;
    host::PlantState s = host::plant_state_from(host::read_pass_report());
    EXPECT_FALSE(s.link_up);
    EXPECT_EQ(s.screen, 26);
    EXPECT_EQ(host::link_event_json(s, 1'798'126'045'066),
              R"j({"time":"2026-12-24T15:27:25.066Z","event":"link","screen":26,"link":"down"})j");
    link::comm_lost = 0;
    EXPECT_TRUE(host::plant_state_from(host::read_pass_report()).link_up);
}

TEST(PlantText, JsonStringsEscapeWhatJsonMust) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain", R"j("plain")j"},
        {"say \"GO\"", R"j("say \"GO\"")j"},
        {"C:\\R47", R"j("C:\\R47")j"},
        {"two\nlines", R"j("two\nlines")j"},
        {std::string("bell\x07tab\t", 9), R"j("bell\u0007tab\u0009")j"},
        {"Während", R"j("Während")j"},
    };
    for (const Case& c : cases) EXPECT_EQ(host::json_string(c.in), c.out) << c.in;
}

TEST(PlantText, TerminalBytesBecomeUtf8) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"W\x84hrend", "Während"},
        {"\x9A"
         "berschreitung",
         "Überschreitung"},
        {"\xE1", "ß"},
        {"zrychlovac\xA1 rampa", "zrychlovací rampa"},
        {"eins\rzwei", "eins\nzwei"},
        {"GO\x03TO", "GO TO"},
        {"\xB0\xAE\xB5", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // glyphs, not letters
    };
    for (const Case& c : cases) EXPECT_EQ(host::utf8_from_terminal(c.in), c.out) << c.out;
}

TEST(PlantConfig, BrokerAddresses) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"broker.plant", true, "broker.plant", 1883},
        {"127.0.0.1:1884", true, "127.0.0.1", 1884},
        {"[::1]:8883", true, "::1", 8883},
        {"[::1]", true, "::1", 1883},
        {"::1", true, "::1", 1883},
        {"", false, "", 0},
        {":1883", false, "", 0},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:18x3", false, "", 0},
        {"[::1", false, "", 0},
        {"[::1]1883", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string host, error;
        int port = 0;
        EXPECT_EQ(host::parse_broker(c.text, 1883, host, port, error), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

TEST(PlantConfig, TopicBases) {
    struct Case {
        const char* text;
        const char* base;  // nullptr: refused
    };
    const Case cases[] = {
        {"plant/hall3/grinder7", "plant/hall3/grinder7"},
        {"plant/grinder7/", "plant/grinder7"},
        {"", nullptr},
        {"/", nullptr},
        {"plant/+/grinder", nullptr},
        {"plant/#", nullptr},
        {"plant/\xFF", nullptr},
        {"plant/\x01", nullptr},
        {"plant/Schleifmaschine-Süd", "plant/Schleifmaschine-Süd"},
    };
    for (const Case& c : cases) {
        std::string base = c.text, error;
        EXPECT_EQ(host::check_topic_base(base, error), c.base != nullptr) << c.text;
        if (c.base != nullptr) {
            EXPECT_EQ(base, c.base);
        }
    }
}

TEST(PlantConfig, PasswordFileIsTheOwnersAlone) {
    struct Case {
        const char* text;
        mode_t mode;
        bool ok;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"grinder7\nsecret\n", 0600, true, "grinder7", "secret"},
        {"grinder7\r\nsecret\r\n", 0400, true, "grinder7", "secret"},
        {"grinder7", 0600, true, "grinder7", ""},
        {"grinder7\nsecret\n", 0640, false, "", ""},
        {"grinder7\nsecret\n", 0604, false, "", ""},
        {"\nsecret\n", 0600, false, "", ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("login");
        unlink(path.c_str());
        std::ofstream(path) << c.text;
        chmod(path.c_str(), c.mode);
        std::string user, password, error;
        EXPECT_EQ(host::read_password_file(path, user, password, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(user, c.user);
            EXPECT_EQ(password, c.password);
        } else {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(password, "") << "a refused file's password is not kept";
        }
    }
    std::string user, password, error;
    EXPECT_FALSE(host::read_password_file(dir.path(), user, password, error));  // a directory
    EXPECT_FALSE(host::read_password_file(dir.file("absent"), user, password, error));
}

TEST(PlantReport, JsonFromAReportAlone) {
    // A watcher needs nothing of the program: a report made by hand gives the same JSON.
    host::PassReport r;
    r.screen = 26;
    r.link_up = 1;
    r.message_kind = 2;
    r.message_code = 22;
    host::copy_report_text(r.message_text,
                           "ERROR 22: \x8Eu\xE1"
                           "erste");
    r.header_shown = 1;
    r.position_label = 'X' | 0x80;
    r.difference_label = 'A' | 0x80;
    host::copy_report_text(r.position, "\xB1\xB2\xB3\xAE\xB4\xB5\xB6");  // 123.456 in glyphs
    host::copy_report_text(r.difference, "0.500");
    host::copy_report_text(r.last, "-5.000");
    const host::PlantState s = host::plant_state_from(r);
    EXPECT_EQ(host::message_json(s), R"j({"code":22,"kind":"error","text":"ERROR 22: Äußerste"})j");
    EXPECT_EQ(host::positions_json(s), R"j({"X":"123.456","A":"0.500","Z":"-5.000"})j");
    r.header_shown = 0;
    EXPECT_EQ(host::positions_json(host::plant_state_from(r)), "{}");
    r.link_up = 0;
    EXPECT_EQ(host::link_event_json(host::plant_state_from(r), 0),
              R"j({"time":"1970-01-01T00:00:00.000Z","event":"link","screen":26,"link":"down"})j");
}

}  // namespace r47::test

#endif  // R47_HAVE_MQTT
