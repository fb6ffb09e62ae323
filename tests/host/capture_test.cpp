// Captures: written in delivery order with their windows, read back, and never holding the
// password digits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "host/capture/capture_writer.h"
#include "host/scripted/output_file.h"
#include "host/scripted/scripted_host.h"

namespace r47::test {

using host::CaptureEvent;
using host::CaptureWriter;
using platform::HostEvent;

namespace {

// A "U" frame (141 data bytes) with the common block's screen, item, cursor and value set.
std::vector<std::uint8_t> u_frame(std::uint8_t screen, std::uint8_t item, std::uint8_t cursor,
                                  std::int32_t value) {
    std::vector<std::uint8_t> f = {0xAA, 0x55, 141};
    std::vector<std::uint8_t> data(141, 0);
    data[52 + 36] = screen;
    data[52 + 37] = item;
    data[52 + 40] = cursor;
    auto raw = static_cast<std::uint32_t>(value) & 0xFFFFFF;
    data[52 + 54] = static_cast<std::uint8_t>(raw >> 16);
    data[52 + 55] = static_cast<std::uint8_t>(raw >> 8);
    data[52 + 56] = static_cast<std::uint8_t>(raw);
    f.insert(f.end(), data.begin(), data.end());
    std::uint8_t sum = static_cast<std::uint8_t>(std::accumulate(f.begin(), f.end(), 0u));
    f.push_back(static_cast<std::uint8_t>(-sum));
    return f;
}

std::int32_t value_in(const std::vector<std::uint8_t>& f) {
    std::int32_t v = (f[3 + 52 + 54] << 16) | (f[3 + 52 + 55] << 8) | f[3 + 52 + 56];
    return v & 0x800000 ? v - 0x1000000 : v;
}

std::uint8_t byte_sum(const std::vector<std::uint8_t>& f) {
    return static_cast<std::uint8_t>(std::accumulate(f.begin(), f.end(), 0u));
}

class Capture : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/r47-capture-XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = name;
    }
    void TearDown() override { std::remove(path_.c_str()); }

    // Records the events, each at the window given, and reads the capture back.
    std::vector<CaptureEvent> record(const std::vector<std::pair<std::uint64_t, HostEvent>>& es,
                                     const std::vector<std::uint8_t>& sent = {}) {
        {
            CaptureWriter w(std::fopen(path_.c_str(), "w"));
            for (const auto& [window, e] : es) {
                w.window(window);
                w.event(e);
            }
            for (auto b : sent) w.sent(1, b);
        }
        std::ifstream f(path_);
        std::string text((std::istreambuf_iterator<char>(f)), {});
        std::vector<CaptureEvent> records;
        std::string error;
        EXPECT_TRUE(host::read_capture(text, records, error)) << error;
        return records;
    }
    static std::vector<std::pair<std::uint64_t, HostEvent>> bytes_at(
        std::uint64_t window, const std::vector<std::uint8_t>& bytes) {
        std::vector<std::pair<std::uint64_t, HostEvent>> es;
        for (auto b : bytes) es.push_back({window, {HostEvent::Kind::serial_byte, 1, b}});
        return es;
    }
    static std::vector<std::uint8_t> received(const std::vector<CaptureEvent>& rs) {
        std::vector<std::uint8_t> out;
        for (const auto& r : rs)
            if (r.kind == CaptureEvent::Kind::rx)
                out.insert(out.end(), r.bytes.begin(), r.bytes.end());
        return out;
    }
    std::string path_;
};

}  // namespace

TEST_F(Capture, RecordsEveryKindInOrderWithItsWindow) {
    auto es = bytes_at(3, {0x01, 0x02});
    es.push_back({4, {HostEvent::Kind::tick, 0, 0}});
    es.push_back({4, {HostEvent::Kind::scan_code, 0, 0x3C}});
    es.push_back({5, {HostEvent::Kind::serial_byte, 1, 0x03}});
    auto rs = record(es, {0x0F, 0x03});
    ASSERT_EQ(rs.size(), 5u);
    EXPECT_EQ(rs[0].kind, CaptureEvent::Kind::rx);
    EXPECT_EQ(rs[0].window, 3u);
    EXPECT_EQ(rs[0].bytes, (std::vector<std::uint8_t>{1, 2}));  // one line per window
    EXPECT_EQ(rs[1].kind, CaptureEvent::Kind::tick);
    EXPECT_EQ(rs[2].kind, CaptureEvent::Kind::key);
    EXPECT_EQ(rs[2].bytes, (std::vector<std::uint8_t>{0x3C}));
    EXPECT_EQ(rs[3].window, 5u);
    EXPECT_EQ(rs[4].kind, CaptureEvent::Kind::tx);
    EXPECT_EQ(rs[4].bytes, (std::vector<std::uint8_t>{0x0F, 0x03}));
}

TEST_F(Capture, ThePasswordDigitsNeverReachTheFile) {
    struct Case {
        const char* name;
        std::uint8_t screen, item, cursor;
        std::int32_t value;
        std::int32_t recorded;
    };
    const Case cases[] = {
        {"four digits", 3, 32, 0, 4711, 1111},
        {"one digit", 3, 32, 0, 7, 1},
        {"zero", 3, 32, 0, 0, 1},
        {"negative keeps its sign", 3, 32, 0, -4711, -1111},
        {"seven digits", 3, 32, 0, 8388607, 1111111},
        {"the parameter page is not the prompt", 3, 32, 5, 4711, 4711},
        {"another setup item", 3, 21, 0, 4711, 4711},
        {"another screen", 26, 32, 0, 4711, 4711},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = u_frame(c.screen, c.item, c.cursor, c.value);
        auto got = received(record(bytes_at(7, frame)));
        ASSERT_EQ(got.size(), frame.size());
        EXPECT_EQ(value_in(got), c.recorded);
        EXPECT_EQ(byte_sum(got), 0);  // still a good frame
    }
}

// A password frame that does not arrive whole loses its digits all the same: cut by a pause
// (the rest arrives after the receiver gave the frame up), after a spoilt length byte (the
// frame ends, by its length, before or after its digits), or when the session ends in the middle.
TEST_F(Capture, APasswordFrameCutShortStillLosesItsDigits) {
    struct Case {
        const char* name;
        std::function<std::vector<std::pair<std::uint64_t, HostEvent>>(std::vector<std::uint8_t>)>
            events;
    };
    auto tick = [] {
        return std::pair<std::uint64_t, HostEvent>{9, {HostEvent::Kind::tick, 0, 0}};
    };
    const Case cases[] = {
        {"a pause before the digits",
         [&](std::vector<std::uint8_t> f) {
             auto es = bytes_at(8, {f.begin(), f.begin() + 100});
             for (int i = 0; i < 3; ++i) es.push_back(tick());
             auto rest = bytes_at(10, {f.begin() + 100, f.end()});
             es.insert(es.end(), rest.begin(), rest.end());
             return es;
         }},
        {"a length byte too short",
         [&](std::vector<std::uint8_t> f) {
             f[2] = 60;
             return bytes_at(8, f);
         }},
        {"a length byte too long",
         [&](std::vector<std::uint8_t> f) {
             f[2] = 200;
             f.resize(3 + 200 + 1, 0);
             return bytes_at(8, f);
         }},
        {"the session ends after the digits",
         [&](std::vector<std::uint8_t> f) {
             return bytes_at(8, {f.begin(), f.begin() + 120});
         }},
        {"the session ends inside the digits",
         [&](std::vector<std::uint8_t> f) {
             return bytes_at(8, {f.begin(), f.begin() + 3 + 52 + 56});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = received(record(c.events(u_frame(3, 32, 0, 4711))));
        ASSERT_GE(got.size(), 3u + 52 + 55);
        // 4711 is 0x00 0x12 0x67: neither digit byte is where the frame had it.
        EXPECT_NE(got[3 + 52 + 55], 0x12);
        if (got.size() > 3 + 52 + 56) {
            EXPECT_NE(got[3 + 52 + 56], 0x67);
        }
    }
}

TEST_F(Capture, AFrameSplitByTicksAndKeysKeepsItsOrderAndIsStillScrubbed) {
    auto frame = u_frame(3, 32, 0, 4711);
    std::vector<std::pair<std::uint64_t, HostEvent>> es;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        es.push_back({10 + i / 50, {HostEvent::Kind::serial_byte, 1, frame[i]}});
        if (i == 60) es.push_back({11, {HostEvent::Kind::tick, 0, 0}});
        if (i == 61) es.push_back({11, {HostEvent::Kind::scan_code, 0, 0x3B}});
    }
    auto rs = record(es);
    auto got = received(rs);
    EXPECT_EQ(value_in(got), 1111);
    // The tick and the key stand between the same bytes as they arrived.
    std::size_t before_tick = 0;
    for (const auto& r : rs) {
        if (r.kind == CaptureEvent::Kind::tick) break;
        before_tick += r.bytes.size();
    }
    EXPECT_EQ(before_tick, 61u);
}

TEST_F(Capture, ADamagedPasswordFrameStaysDamagedAndLosesItsDigits) {
    auto frame = u_frame(3, 32, 0, 4711);
    frame.back() ^= 0x40;
    auto got = received(record(bytes_at(2, frame)));
    EXPECT_EQ(value_in(got), 1111);
    EXPECT_EQ(byte_sum(got), byte_sum(frame));
}

TEST_F(Capture, TheWindowIsReadBackAndABadOneIsNamed) {
    std::vector<CaptureEvent> events;
    std::string error;
    ASSERT_TRUE(host::read_capture("r47capture 1\n1.000 @17 rx AA 55\n", events, error)) << error;
    EXPECT_EQ(events[0].window, 17u);
    EXPECT_EQ(host::capture_line(events[0]), "1.000 @17 rx AA 55");
    EXPECT_FALSE(host::read_capture("r47capture 1\n1.000 @0 tick\n", events, error));
    EXPECT_EQ(error, "line 2: '@0' is not an interrupt window (@1 and up)");
}

TEST_F(Capture, AReplayReleasesEachEventAtItsWindow) {
    host::ScriptedHost h;
    std::vector<CaptureEvent> rs(2);
    rs[0].window = 2;
    rs[0].kind = CaptureEvent::Kind::rx;
    rs[0].bytes = {0xAA, 0x55};
    rs[1].window = 4;
    rs[1].kind = CaptureEvent::Kind::tick;
    host::replay_into(h, rs);
    h.window_opened(1);
    EXPECT_EQ(h.next_event().kind, HostEvent::Kind::none);
    h.window_opened(2);
    EXPECT_EQ(h.next_event().value, 0xAA);
    EXPECT_EQ(h.next_event().value, 0x55);
    EXPECT_EQ(h.next_event().kind, HostEvent::Kind::none);
    h.window_opened(4);
    EXPECT_EQ(h.next_event().kind, HostEvent::Kind::tick);
}

}  // namespace r47::test

namespace r47::test {

// The capture's file on the other end of a pipe whose reader stops: put() never waits, what
// does not fit is dropped and counted with one line, and the file says where and how much once
// the reader reads again; the end waits a bounded time for a reader that never comes back.
TEST(BackgroundFile, AReaderThatStopsNeverHoldsTheWriter) {
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC | O_NONBLOCK), 0);
    std::vector<std::string> said;
    std::mutex said_lock;
    auto report = [&](host::Priority, const std::string& l) {
        std::lock_guard<std::mutex> g(said_lock);
        said.push_back(l);
    };
    const std::string line(100, 'x');
    std::string got;
    auto drain = [&] {
        char buf[65536];
        for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;)
            got.append(buf, static_cast<std::size_t>(n));
    };
    {
        host::BackgroundFile f(host::Fd(p[1]), report, 4096);
        // Far more than the pipe and the queue hold, and nobody reads: it all returns at once.
        for (int i = 0; i < 5000; ++i) EXPECT_TRUE(f.put(line + "\n"));
        EXPECT_GT(f.dropped_lines(), 0u);
        // The reader is back: what comes now gets through, behind a note of what was lost.
        for (int i = 0; i < 50 && got.size() < 65536; ++i) {
            drain();
            poll(nullptr, 0, 20);
        }
        EXPECT_TRUE(f.put("after\n"));
        f.flush();
        for (int i = 0; i < 50 && got.find("after\n") == std::string::npos; ++i) {
            drain();
            poll(nullptr, 0, 20);
        }
        EXPECT_NE(got.find(" lines dropped here: the file did not keep up\nafter\n"),
                  std::string::npos);
        // And one that stops for good, the pipe full behind the queue: the end gives up after
        // its bound.
        int queued = 0;
        for (int i = 0; i < 400 && queued < 65536 - 4096; ++i) {
            for (int k = 0; k < 20; ++k) f.put(line + "\n");
            poll(nullptr, 0, 5);
            ioctl(p[0], FIONREAD, &queued);
        }
        for (int k = 0; k < 100; ++k) f.put(line + "\n");
    }
    close(p[0]);
    std::lock_guard<std::mutex> g(said_lock);
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0],
              "the file does not keep up (a reader that stopped, a slow disk); dropping what it "
              "cannot take, counted in the file");
    EXPECT_NE(said[1].find("ms at the end; the last "), std::string::npos) << said[1];
}

}  // namespace r47::test
