// The live view's settings: where it may listen, and what keeps the terminal from starting.
#ifdef R47_HAVE_VIEW

#include "host/view/live_view_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "host/pty_pair.h"

namespace r47::host {
namespace {

TEST(LiveViewConfig, NotAskedIsOff) {
    LiveViewConfig c;
    std::string error;
    EXPECT_TRUE(live_view_config(nullptr, nullptr, nullptr, nullptr, c, error));
    EXPECT_FALSE(c.enabled);
    EXPECT_TRUE(live_view_config("", "9000", "3", "/nowhere", c, error));
    EXPECT_FALSE(c.enabled);
}

TEST(LiveViewConfig, AddressesAndPorts) {
    struct Case {
        const char* view;
        const char* http;
        const char* address;
        bool loopback;
        int port, http_port;
    };
    const Case cases[] = {
        {"5900", nullptr, "127.0.0.1", true, 5900, 5800},
        {"127.0.0.1:5901", nullptr, "127.0.0.1", true, 5901, 5801},
        {"127.42.0.9:7000", "8080", "127.42.0.9", true, 7000, 8080},
        {"50", "8080", "127.0.0.1", true, 50, 8080},
    };
    for (const Case& k : cases) {
        LiveViewConfig c;
        std::string error;
        ASSERT_TRUE(live_view_config(k.view, k.http, nullptr, nullptr, c, error)) << error;
        EXPECT_TRUE(c.enabled);
        EXPECT_EQ(c.address, k.address) << k.view;
        EXPECT_EQ(c.loopback, k.loopback) << k.view;
        EXPECT_EQ(c.port, k.port) << k.view;
        EXPECT_EQ(c.http_port, k.http_port) << k.view;
        EXPECT_EQ(c.scale, 1);
        EXPECT_TRUE(c.password.empty());
    }
}

TEST(LiveViewConfig, RefusedWithOneLineSayingWhy) {
    struct Case {
        const char* view;
        const char* http;
        const char* scale;
        const char* says;
    };
    const Case cases[] = {
        {"0.0.0.0:5900", nullptr, nullptr, "not a loopback address"},
        {"192.168.1.20:5900", nullptr, nullptr, "not a loopback address"},
        {"[::1]:5900", nullptr, nullptr, "IPv4 addresses only"},
        {"::1", nullptr, nullptr, "not a numeric IPv4 address"},
        {"panel-pc:5900", nullptr, nullptr, "not a numeric IPv4 address"},
        {"127.0.0.1:", nullptr, nullptr, "port"},
        {"0", nullptr, nullptr, "port"},
        {"65536", nullptr, nullptr, "port"},
        {"59x0", nullptr, nullptr, "port"},
        {"50", nullptr, nullptr, "set R47CLCD_VIEW_HTTP"},
        {"5900", "5900", nullptr, "a port of its own"},
        {"5900", "http", nullptr, "R47CLCD_VIEW_HTTP=http"},
        {"5900", nullptr, "3", "the scale is 1 or 2"},
        {"5900", nullptr, "2x", "the scale is 1 or 2"},
    };
    for (const Case& k : cases) {
        LiveViewConfig c;
        std::string error;
        EXPECT_FALSE(live_view_config(k.view, k.http, k.scale, nullptr, c, error)) << k.view;
        EXPECT_NE(error.find(k.says), std::string::npos) << k.view << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_FALSE(c.enabled);
    }
}

TEST(LiveViewConfig, PasswordFileMayBeReadByItsOwnerOnly) {
    test::TempDir dir;
    struct Case {
        const char* text;
        mode_t mode;
        const char* password;  // null: refused
        const char* says;
    };
    const Case cases[] = {
        {"s3cret\n", 0600, "s3cret", ""},
        {"s3cret\r\nsecond line\n", 0400, "s3cret", ""},
        {"no newline", 0600, "no newline", ""},
        {"s3cret\n", 0640, nullptr,
         "group or others may read or write it (mode 0640); chmod 600 it"},
        {"s3cret\n", 0604, nullptr, "mode 0604"},
        {"s3cret\n", 0620, nullptr, "mode 0620"},
        {"\nafter an empty line\n", 0600, nullptr, "the first line is empty"},
        {"", 0600, nullptr, "the first line is empty"},
    };
    int i = 0;
    for (const Case& k : cases) {
        std::string path = dir.file("password-" + std::to_string(i++));
        std::ofstream(path) << k.text;
        chmod(path.c_str(), k.mode);
        for (const char* view : {"0.0.0.0:5900", "5900"}) {
            LiveViewConfig c;
            std::string error;
            bool ok = live_view_config(view, nullptr, nullptr, path.c_str(), c, error);
            EXPECT_EQ(ok, k.password != nullptr) << k.text << ": " << error;
            if (k.password) {
                EXPECT_EQ(c.password, k.password);
            } else {
                EXPECT_NE(error.find(k.says), std::string::npos) << error;
                EXPECT_EQ(error.find("s3cret"), std::string::npos) << "the password was shown";
            }
        }
    }
    LiveViewConfig c;
    std::string error;
    EXPECT_FALSE(live_view_config("5900", nullptr, nullptr, dir.path().c_str(), c, error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_FALSE(live_view_config("5900", nullptr, nullptr, dir.file("none").c_str(), c, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

}  // namespace
}  // namespace r47::host

#endif  // R47_HAVE_VIEW
