// The browser page's server: what it answers, and that peers who misbehave get nowhere.
#ifdef R47_HAVE_VIEW

#include "host/view/live_view_http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "host/rfb_client.h"

namespace r47::host {
namespace {

std::string status() {
    return "{\"host\":\"panel-pc\",\"link\":\"up\"}";
}

TEST(LiveViewHttp, AnswersOnlyThePageItsStatusAndTheLibrary) {
    test::TempDir lib;
    std::filesystem::create_directories(lib.file("core/util"));
    std::ofstream(lib.file("core/rfb.js")) << "export default 1;";
    std::ofstream(lib.file("core/util/x.svg")) << "<svg/>";
    std::ofstream(lib.file("vnc.html")) << "the library's own full client";
    std::ofstream(lib.file("core/.hidden.js")) << "no";
    std::ofstream(lib.file("core/rfb.txt")) << "no type";
    // Links planted in the library's folder lead nowhere, to a file or to a folder.
    test::TempDir outside;
    std::filesystem::create_directories(outside.file("d"));
    std::ofstream(outside.file("secret.js")) << "secret";
    std::ofstream(outside.file("d/x.js")) << "secret";
    std::filesystem::create_symlink(outside.file("secret.js"), lib.file("core/link.js"));
    std::filesystem::create_symlink(outside.file("d"), lib.file("core/linked"));
    LiveViewHttp http(lib.path(), status);
    struct Case {
        const char* method;
        const char* target;
        const char* status;
        const char* type;  // null: not checked
        const char* body;  // null: not checked
    };
    const Case cases[] = {
        {"GET", "/", "200 OK", "text/html", "view.js"},
        {"GET", "/index.html?x=1", "200 OK", "text/html", "<!DOCTYPE html>"},
        {"GET", "/view.js", "200 OK", "text/javascript", "novnc/core/rfb.js"},
        {"GET", "/status.json", "200 OK", "application/json", "\"host\":\"panel-pc\""},
        {"GET", "/novnc/core/rfb.js", "200 OK", "text/javascript", "export default 1;"},
        {"GET", "/novnc/core/util/x.svg", "200 OK", "image/svg+xml", "<svg/>"},
        {"HEAD", "/novnc/core/rfb.js", "200 OK", "text/javascript", nullptr},
        {"GET", "/novnc/vnc.html", "404 Not Found", nullptr, nullptr},
        {"GET", "/novnc/core/.hidden.js", "404 Not Found", nullptr, nullptr},
        {"GET", "/novnc/core/rfb.txt", "404 Not Found", nullptr, nullptr},
        {"GET", "/novnc/core/../vnc.html", "404 Not Found", nullptr, nullptr},
        {"GET", "/novnc/core/../../../../etc/passwd", "404 Not Found", nullptr, nullptr},
        {"GET", "/novnc/core//rfb.js", "404 Not Found", nullptr, nullptr},
        {"GET", "/novnc/core/%2e%2e/vnc.html", "404 Not Found", nullptr, nullptr},
        {"GET", "/novnc/core/missing.js", "404 Not Found", nullptr, nullptr},
        {"GET", "/novnc/core/link.js", "404 Not Found", nullptr, nullptr},
        {"GET", "/novnc/core/linked/x.js", "404 Not Found", nullptr, nullptr},
        {"GET", "/etc/passwd", "404 Not Found", nullptr, nullptr},
        {"POST", "/status.json", "405 Method Not Allowed", nullptr, nullptr},
        {"DELETE", "/", "405 Method Not Allowed", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        std::string r = http.respond(c.method, c.target);
        EXPECT_EQ(r.rfind(std::string("HTTP/1.1 ") + c.status + "\r\n", 0), 0u)
            << c.method << " " << c.target << ":\n"
            << r.substr(0, 200);
        if (c.type) {
            EXPECT_NE(r.find(std::string("Content-Type: ") + c.type), std::string::npos)
                << c.target;
        }
        if (c.body) {
            EXPECT_NE(r.find(c.body), std::string::npos) << c.target;
        }
        EXPECT_NE(r.find("X-Content-Type-Options: nosniff"), std::string::npos);
    }
    std::string head = http.respond("HEAD", "/novnc/core/rfb.js");
    EXPECT_EQ(head.find("export"), std::string::npos) << "HEAD with a body";
    EXPECT_NE(head.find("Content-Length: 17"), std::string::npos);
}

// The server on a real socket, served on a thread of its own as the view's thread does.
class LiveViewHttpServing : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(http.listen("127.0.0.1", 0, error)) << error;
        serving = std::thread([this] {
            std::vector<pollfd> fds;
            while (!done) {
                fds.clear();
                http.add_poll_fds(fds);
                int t = http.poll_timeout_ms();
                poll(fds.data(), fds.size(), t < 0 || t > 50 ? 50 : t);
                http.serve(fds.data(), fds.size());
            }
        });
    }
    void TearDown() override {
        done = true;
        if (serving.joinable()) serving.join();
    }
    std::string ask(const std::string& request) {
        int fd = test::connect_loopback(http.port());
        test::send_all(fd, request);
        std::string reply = test::read_exact(fd, 1 << 20, 3000);
        close(fd);
        return reply;
    }

    LiveViewHttp http{"/nonexistent", status};
    std::atomic<bool> done{false};
    std::thread serving;
};

TEST_F(LiveViewHttpServing, BadRequestsGetAnAnswerAndNothingElse) {
    const std::pair<std::string, const char*> cases[] = {
        {"GET /status.json HTTP/1.1\r\nHost: 127.0.0.1:5800\r\n\r\n", "HTTP/1.1 200 OK"},
        {"GET /status.json HTTP/1.1\r\nHost: LOCALHOST\r\n\r\n", "HTTP/1.1 200 OK"},
        {"GET /status.json HTTP/1.1\r\nHost: [::1]:5800\r\n\r\n", "HTTP/1.1 200 OK"},
        // A name of another site pointed at this machine: a page there may not read ours.
        {"GET /status.json HTTP/1.1\r\nHost: evil.example:5800\r\n\r\n", "HTTP/1.1 403 Forbidden"},
        {"GET /status.json HTTP/1.1\r\nHost: 127.0.0.1:99999\r\n\r\n", "HTTP/1.1 403 Forbidden"},
        {"GET /status.json HTTP/1.0\n\n", "HTTP/1.1 200 OK"},
        {std::string("\x16\x03\x01\x02\x00\x01\x00\r\n\r\n", 11), "HTTP/1.1 400 Bad Request"},
        {"GET\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET / " + std::string(9000, 'x') + "\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {std::string(20000, 'A'), "HTTP/1.1 400 Bad Request"},
    };
    for (const auto& [request, answer] : cases)
        EXPECT_EQ(ask(request).rfind(answer, 0), 0u) << request.substr(0, 40);
}

TEST_F(LiveViewHttpServing, IdleConnectionsMakeRoomForARealRequest) {
    std::vector<int> idle;
    for (int i = 0; i < LiveViewHttp::max_connections + 8; ++i)
        idle.push_back(test::connect_loopback(http.port()));
    usleep(200'000);
    EXPECT_EQ(ask("GET /status.json HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 200 OK", 0), 0u);
    for (int fd : idle) close(fd);
}

}  // namespace
}  // namespace r47::host

#endif  // R47_HAVE_VIEW
