// What browsers and viewers send the live view, read before anything acts on it: the names it
// answers to, the WebSocket upgrade and its Origin rule, the WebSocket frames, and how long a
// viewer's next message is.
#ifdef R47_HAVE_VIEW

#include "host/view/live_view_request.h"

#include <gtest/gtest.h>

#include "host/view/live_view_messages.h"
#include "host/view/live_view_websocket.h"

namespace r47::host {
namespace {

HttpRequest parsed(const std::string& head) {
    HttpRequest r;
    std::size_t size = 0;
    EXPECT_EQ(read_request_head(head, 8192, r, size), HeadRead::done) << head;
    return r;
}

TEST(LiveViewRequest, NamesServed) {
    struct Case {
        const char* name;
        bool served;
    } const cases[] = {
        {"127.0.0.1", true},     {"10.1.2.3", true},
        {"localhost", true},     {"LocalHost", true},
        {"panel-pc", true},      {"PANEL-PC", true},
        {"[::1]", true},         {"panel-pc.evil.example", false},
        {"evil.example", false}, {"127.0.0.1.nip.io", false},
        {"[zz]", false},         {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(name_served(c.name, "panel-pc"), c.served) << c.name;
    std::string name;
    int port = 0;
    EXPECT_TRUE(split_authority("[::1]:5800", name, port));
    EXPECT_EQ(name, "[::1]");
    EXPECT_EQ(port, 5800);
    for (const char* bad : {"x:", "x:0", "x:65536", "x:5a", ":80", "[::1"})
        EXPECT_FALSE(split_authority(bad, name, port)) << bad;
}

TEST(LiveViewRequest, AWebSocketOnlyFromTheTerminalsOwnPage) {
    auto request = [](const std::string& host, const std::string& origin,
                      const std::string& extra = "") {
        return parsed("GET /websockify HTTP/1.1\r\nHost: " + host +
                      "\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                      "Sec-WebSocket-Version: 13\r\n" +
                      (origin.empty() ? "" : "Origin: " + origin + "\r\n") + extra + "\r\n");
    };
    struct Case {
        HttpRequest r;
        int page_port;  // 0: on the page's own port
        const char* status;
    } const cases[] = {
        {request("panel-pc:5800", "http://panel-pc:5800"), 0, "101"},
        {request("127.0.0.1:15800", "http://127.0.0.1:15800"), 0, "101"},  // a tunnel's port
        {request("panel-pc:5800", "https://PANEL-PC:5800"), 0, "101"},
        {request("panel-pc:5800", "http://panel-pc:5801"), 0, "403"},
        {request("panel-pc:5800", "http://evil.example"), 0, "403"},
        {request("panel-pc:5800", ""), 0, "403"},
        {request("panel-pc:5800", "null"), 0, "403"},
        {request("evil.example:5800", "http://evil.example:5800"), 0, "403"},
        {request("panel-pc:5900", "http://panel-pc:5800"), 5800, "101"},
        {request("panel-pc:5900", "http://panel-pc:5900"), 5800, "403"},
        {request("panel-pc:5900", "http://127.0.0.1:5800"), 5800, "403"},  // another host
        {request("panel-pc:5900", "http://panel-pc:5800/x"), 5800, "403"},
        {request("panel-pc:5800", "http://panel-pc:5800", "Sec-WebSocket-Protocol: base64\r\n"), 0,
         "400"},
    };
    for (const Case& c : cases) {
        std::string response, why;
        std::string status =
            websocket_answer(c.r, WebSocketRule{"panel-pc", c.page_port}, response, why);
        EXPECT_EQ(status.substr(0, 3), c.status)
            << *c.r.header("host") << " " << (c.r.header("origin") ? *c.r.header("origin") : "");
    }
    // The accept key of the protocol's own example.
    std::string response, why;
    websocket_answer(request("panel-pc:5800", "http://panel-pc:5800",
                             "Sec-WebSocket-Protocol: binary, base64\r\n"),
                     WebSocketRule{"panel-pc", 0}, response, why);
    EXPECT_NE(response.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"),
              std::string::npos);
    EXPECT_NE(response.find("Sec-WebSocket-Protocol: binary\r\n"), std::string::npos);
}

TEST(LiveViewRequest, RequestHeads) {
    HttpRequest r;
    std::size_t size = 0;
    EXPECT_EQ(read_request_head("GET / HTTP/1.1\r\nHost: x", 8192, r, size), HeadRead::incomplete);
    EXPECT_EQ(read_request_head(std::string(9000, 'A'), 8192, r, size), HeadRead::bad);
    EXPECT_EQ(read_request_head("GET / HTTP/1.1\r\nno colon\r\n\r\n", 8192, r, size),
              HeadRead::bad);
    EXPECT_EQ(read_request_head("GET /\x01 HTTP/1.1\r\n\r\n", 8192, r, size), HeadRead::bad);
    std::string two = "GET /a?b HTTP/1.0\nHost:  h \n\nrest";
    ASSERT_EQ(read_request_head(two, 8192, r, size), HeadRead::done);
    EXPECT_EQ(size, two.size() - 4);
    EXPECT_EQ(r.target, "/a?b");
    EXPECT_EQ(*r.header("host"), "h");
}

std::string masked(std::uint8_t b0, const std::string& payload) {
    std::string f(1, static_cast<char>(b0));
    f += static_cast<char>(0x80 | payload.size());
    const char mask[4] = {1, 2, 3, 4};
    f.append(mask, 4);
    for (std::size_t i = 0; i < payload.size(); ++i)
        f += static_cast<char>(payload[i] ^ mask[i % 4]);
    return f;
}

TEST(LiveViewWebSocket, FramesUnwrappedPingsAnsweredBrokenFramingEnds) {
    using R = WebSocketReader::Result;
    struct Case {
        std::string in;
        R result;
        std::string data;
        std::string reply_starts;
    } const cases[] = {
        {masked(0x82, "RFB 003.008\n"), R::more, "RFB 003.008\n", ""},
        {masked(0x02, "RF") + masked(0x80, "B "), R::more, "RFB ", ""},
        {masked(0x89, "hi"), R::more, "", "\x8A\x02hi"},
        {masked(0x82, "x") + masked(0x88, "\x03\xe8"), R::closed, "x", "\x88\x02\x03\xe8"},
        {std::string("\x82\x01x", 3), R::bad, "", "\x88\x02\x03\xea"},  // unmasked
        {masked(0x81, "text"), R::bad, "", "\x88"},
        {masked(0x09, "split ping"), R::bad, "", "\x88"},
        {masked(0xC2, "rsv"), R::bad, "", "\x88"},
        {masked(0x80, "no start"), R::bad, "", "\x88"},
    };
    for (const Case& c : cases) {
        WebSocketReader reader;
        std::string data, reply;
        EXPECT_EQ(reader.feed(reinterpret_cast<const std::uint8_t*>(c.in.data()), c.in.size(), data,
                              reply),
                  c.result);
        EXPECT_EQ(data, c.data);
        EXPECT_EQ(reply.rfind(c.reply_starts, 0), 0u) << c.reply_starts.size();
    }
    std::string out;
    websocket_binary_frame(std::string(300, 'a').data(), 300, out);
    EXPECT_EQ(out.substr(0, 4), std::string("\x82\x7E\x01\x2C", 4));
}

TEST(LiveViewMessages, TheNextMessagesLength) {
    using K = MessageSize::Kind;
    auto size = [](ViewerStage stage, const std::string& b) {
        return next_message_size(stage, reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
    };
    struct Case {
        ViewerStage stage;
        std::string bytes;
        K kind;
        std::size_t size;
    } const cases[] = {
        {ViewerStage::version, "RFB 003", K::more, 12},
        {ViewerStage::authentication, std::string(16, 'x'), K::whole, 16},
        {ViewerStage::normal, std::string("\x02\x00\x00\x03", 4), K::more, 16},
        {ViewerStage::normal, std::string("\x02\x00", 2), K::more, 4},
        {ViewerStage::normal, std::string("\x03\x01\0\0\0\0\x02\x80\x01\xe0", 10), K::whole, 10},
        {ViewerStage::normal, std::string("\x06\0\0\0\0\0\0\x02", 8), K::more, 10},
        {ViewerStage::normal, std::string("\x06\0\0\0\xff\xff\xff\xfe", 8), K::more, 10},
        {ViewerStage::normal, std::string("\x06\0\0\0\0\x10\0\0", 8), K::refused, 8 + 0x100000},
        {ViewerStage::normal, std::string("\x07", 1), K::refused, 0},  // file transfer
        {ViewerStage::normal, std::string("\x08", 1), K::refused, 0},  // scaling
        {ViewerStage::normal, std::string("\xfb\0\0\0\0\0\x02\0", 8), K::more, 40},
    };
    for (const Case& c : cases) {
        MessageSize m = size(c.stage, c.bytes);
        EXPECT_EQ(m.kind, c.kind) << static_cast<int>(c.bytes[0]);
        EXPECT_EQ(m.size, c.size) << static_cast<int>(c.bytes[0]);
    }
}

}  // namespace
}  // namespace r47::host

#endif  // R47_HAVE_VIEW
