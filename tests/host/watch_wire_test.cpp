// The watcher wire on its own: records read in any pieces and hostile ones skipped, the page
// copied only when it held still, and the terminal's side dropping and counting, never waiting,
// while a watcher process is stopped, then the watcher catching up from the latest state.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "host/pty_pair.h"
#include "host/watch/supervisor.h"
#include "host/watch/wire.h"

namespace r47::test {

namespace {

using host::PageRect;
using host::PassReport;
using namespace host::watch;

std::vector<std::uint8_t> record_bytes(RecordKind kind, const void* body, std::size_t size,
                                       std::uint32_t dropped = 0) {
    WireRecord rec;
    rec.kind = static_cast<std::uint16_t>(kind);
    rec.dropped = dropped;
    std::memcpy(&rec.body, body, size);
    const auto* p = reinterpret_cast<const std::uint8_t*>(&rec);
    return {p, p + sizeof rec};
}

Hello page_hello() {
    return {page_max_width, page_max_height, sizeof(PageHeader), page_bytes};
}

}  // namespace

TEST(WatchWire, RecordsInAnyPiecesAndHostileOnesSkipped) {
    PassReport r;
    r.screen = 26;
    r.link_up = 1;
    std::memset(r.message_text, 'A', sizeof r.message_text);  // no NUL: the reader ends it
    std::vector<std::uint8_t> wire;
    auto add = [&wire](std::vector<std::uint8_t> b) {
        wire.insert(wire.end(), b.begin(), b.end());
    };
    const Hello hello = page_hello();
    add(record_bytes(RecordKind::hello, &hello, sizeof hello));
    add(record_bytes(RecordKind::report, &r, sizeof r, 3));
    PageNote note{640, 480, {-5, 10, 9000, 20}, 2};
    add(record_bytes(RecordKind::page, &note, sizeof note));
    // Hostile: a wrong magic, an unknown kind, a page larger than the hello's, a hello whose
    // page does not fit its memfd.
    auto bad = record_bytes(RecordKind::report, &r, sizeof r);
    bad[0] ^= 0xFF;
    add(bad);
    auto unknown = record_bytes(RecordKind::report, &r, sizeof r);
    unknown[6] = 99;
    add(unknown);
    PageNote huge{4000, 480, {0, 0, 1, 1}, 4};
    add(record_bytes(RecordKind::page, &huge, sizeof huge));
    Hello short_memfd = hello;
    short_memfd.page_bytes = 1000;
    add(record_bytes(RecordKind::hello, &short_memfd, sizeof short_memfd));

    // Fed a byte at a time, in odd pieces, and whole: the same events.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{255}, wire.size()}) {
        SCOPED_TRACE(piece);
        WireReader reader;
        std::vector<WireEvent> events;
        for (std::size_t at = 0; at < wire.size(); at += piece)
            reader.feed(wire.data() + at, std::min(piece, wire.size() - at), events);
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[0].kind, RecordKind::hello);
        EXPECT_EQ(events[1].kind, RecordKind::report);
        EXPECT_EQ(events[1].report.screen, 26);
        EXPECT_EQ(events[1].dropped, 3u);
        EXPECT_EQ(std::strlen(events[1].report.message_text), sizeof r.message_text - 1);
        EXPECT_EQ(events[2].kind, RecordKind::page);
        const PageRect c = events[2].page.changed;
        EXPECT_EQ(c.x0, 0);
        EXPECT_EQ(c.x1, 640);  // clamped to the page
        EXPECT_EQ(reader.malformed(), 4u);
        EXPECT_EQ(reader.hello().page_bytes, page_bytes);  // the bad hello changed nothing
    }
}

TEST(WatchWire, ThePageIsTakenOnlyWhenItHeldStill) {
    std::vector<std::uint8_t> region(page_bytes, 0);
    auto* header = reinterpret_cast<PageHeader*>(region.data());
    auto* pixels = reinterpret_cast<std::uint32_t*>(region.data() + sizeof(PageHeader));
    header->width = 640;
    header->height = 480;
    header->seq = 2;
    pixels[10 * 640 + 20] = 0x00FF0000;
    PageCopy copy;
    PageRect changed{20, 10, 21, 11};
    ASSERT_TRUE(copy.take(region.data(), region.size(), page_hello(), changed));
    // The first take is the whole page, whatever the note said.
    EXPECT_EQ(changed.x1 - changed.x0, 640);
    EXPECT_EQ(copy.pixels()[10 * 640 + 20], 0x00FF0000u);

    header->seq = 3;  // being written
    pixels[0] = 1;
    changed = {0, 0, 1, 1};
    EXPECT_FALSE(copy.take(region.data(), region.size(), page_hello(), changed));
    header->seq = 4;
    ASSERT_TRUE(copy.take(region.data(), region.size(), page_hello(), changed));
    EXPECT_EQ(copy.pixels()[0], 1u);
    // A region too small for the hello's page, or a header that lies about the size: refused.
    EXPECT_FALSE(copy.take(region.data(), 100, page_hello(), changed));
    header->width = 100000;
    EXPECT_FALSE(copy.take(region.data(), region.size(), page_hello(), changed));
}

TEST(WatchSupervisor, AStoppedWatcherCostsTheTerminalNoWaitAndCatchesUp) {
    // The misbehaving watcher in its plain mode says each report it gets on standard error.
    TempDir dir;
    const std::string err = dir.file("watcher.err");
    const int saved = dup(2);
    const int to = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(to, 0);
    dup2(to, 2);
    close(to);
    setenv("R47_TEST_WATCHER", "report", 1);
    std::vector<std::string> lines;
    bool w_starts_failed = false;
    {
        WatcherSetup setup;
        setup.name = "test";
        setup.program = R47_MISBEHAVING_WATCHER;
        WatcherProcess w(setup,
                         [&lines](host::Priority, const std::string& l) { lines.push_back(l); });
        ASSERT_GT(w.pid(), 0);
        usleep(300'000);
        int status = 0;
        if (waitpid(w.pid(), &status, WNOHANG) == w.pid()) {
            // Gone already: exec refused (127) or the filter refused (2).
            w_starts_failed = true;
            w.stop_begin();
            w.stop();
        } else {
            kill(w.pid(), SIGSTOP);
            // Far more than the wire holds: none of it waits.
            const std::int64_t t0 = monotonic_ns();
            PassReport r;
            for (int i = 0; i < 2000; ++i) {
                r.screen = static_cast<std::uint8_t>(i % 200);
                r.selector = static_cast<std::uint8_t>(i % 5);
                w.pass_done(r);
            }
            const double ms = (monotonic_ns() - t0) / 1e6;
            EXPECT_GT(w.dropped_reports(), 0u);
            std::printf(
                "2000 reports handed over in %.2f ms, %llu dropped while the watcher stood\n", ms,
                static_cast<unsigned long long>(w.dropped_reports()));
            kill(w.pid(), SIGCONT);
            usleep(300'000);
            w.check(monotonic_ns());  // the latest report goes once the wire has room
            usleep(500'000);
            w.stop_begin();
            w.stop();
        }
    }
    dup2(saved, 2);
    close(saved);
    unsetenv("R47_TEST_WATCHER");
    std::ifstream f(err);
    std::stringstream s;
    s << f.rdbuf();
    const std::string text = s.str();
    // Under an emulator (the ARM builds' tests under qemu-user) the kernel takes no filter for a
    // guest, or cannot start a board's program at all.
    if (text.find("refused the system call filter") != std::string::npos || w_starts_failed)
        GTEST_SKIP() << "watcher processes cannot run here: " << text;
    // The last report the watcher saw is the last one made (screen 1999 % 200, selector 4),
    // and it was told that some went missing.
    const std::size_t last = text.rfind("report screen");
    ASSERT_NE(last, std::string::npos) << text;
    EXPECT_EQ(text.substr(last, text.find('\n', last) - last)
                  .rfind("report screen 199 link down selector 4 dropped ", 0),
              0u)
        << text.substr(last);
    EXPECT_EQ(text.substr(last).find("dropped 0"), std::string::npos) << text.substr(last);
    EXPECT_TRUE(lines.empty()) << lines.front();
}

}  // namespace r47::test
