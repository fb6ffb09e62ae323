// The watcher wire: how the terminal feeds a watcher process, one way.
//
// A watcher process (the live view, the plant publisher, whatever comes next) gets three
// descriptors from the terminal and nothing else of it:
//
//   fd 3  the wire: the read end of a pipe of fixed-size records (WireRecord). The terminal
//         writes without ever waiting: a record that does not fit is dropped and counted, and
//         the next one that goes through carries the count and the latest state.
//   fd 4  the page: a sealed memfd, mapped read-only, holding the page as last presented
//         (PageHeader, then width x height pixels 0x00RRGGBB). Its sequence number is odd while
//         the terminal writes it; a reader copies and checks the number again.
//   fd 5  the heartbeat: the write end of a pipe. The watcher writes a byte at least every
//         heartbeat_period; the terminal only counts that anything came.
//
// Records: a hello first (the page's layout), then reports (after each pass that changed what
// the terminal shows) and page notes (after a present: the union of the rectangles changed since
// the last note that went through). Records are at most PIPE_BUF bytes, so a write is whole or
// not at all. A reader trusts nothing it reads: a record with a wrong magic, version or kind is
// skipped, rectangles are clamped to the page, texts are NUL-terminated before use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/pass_report.h"
#include "host/watcher.h"

namespace r47::host::watch {

inline constexpr std::uint32_t wire_magic = 0x57373452;  // "R47W" on a little-endian machine
inline constexpr std::uint16_t wire_version = 1;

inline constexpr int wire_fd = 3;
inline constexpr int page_fd = 4;
inline constexpr int heartbeat_fd = 5;

// A watcher that sends nothing for this long is taken for hung.
inline constexpr int heartbeat_period_ms = 1000;
inline constexpr int heartbeat_missed_ms = 5000;

enum class RecordKind : std::uint16_t { hello = 1, report = 2, page = 3 };

struct Hello {
    std::uint32_t page_width = 0;  // the largest page the memfd holds
    std::uint32_t page_height = 0;
    std::uint32_t page_offset = 0;  // where the pixels start in the memfd
    std::uint32_t page_bytes = 0;   // the memfd's size
};

struct PageNote {
    std::int32_t width = 0, height = 0;  // the page now presented
    PageRect changed{};                  // changed since the last note that went through
    std::uint64_t page_seq = 0;          // the page's sequence number after the write
};

struct WireRecord {
    std::uint32_t magic = wire_magic;
    std::uint16_t version = wire_version;
    std::uint16_t kind = 0;     // RecordKind
    std::uint32_t dropped = 0;  // records of this kind dropped since the last one that went
    std::uint32_t reserved = 0;
    union Body {
        Hello hello;
        PassReport report;
        PageNote page;
        Body() : report() {}
    } body;
    std::uint8_t padding[16] = {};
};
static_assert(sizeof(WireRecord) == 256);
static_assert(sizeof(WireRecord) <= 4096);  // PIPE_BUF: a pipe write is atomic

// The page's memfd begins with this; the pixels follow at Hello::page_offset.
struct PageHeader {
    std::uint64_t seq = 0;  // even: stable; odd: being written
    std::int32_t width = 0, height = 0;
    std::uint8_t reserved[48] = {};
};
static_assert(sizeof(PageHeader) == 64);

inline constexpr int page_max_width = 640;
inline constexpr int page_max_height = 480;
inline constexpr std::uint32_t page_bytes =
    sizeof(PageHeader) + page_max_width * page_max_height * 4;

// What a reader found in the bytes it was given.
struct WireEvent {
    RecordKind kind;
    std::uint32_t dropped = 0;
    Hello hello{};
    PassReport report{};
    PageNote page{};
};

// The child's side: bytes from the wire in any pieces, whole records out. Malformed records
// are skipped and counted; nothing read here can make it read or write out of bounds.
class WireReader {
  public:
    // Takes len bytes and appends the events of every record they complete.
    void feed(const std::uint8_t* data, std::size_t len, std::vector<WireEvent>& out);
    std::uint64_t malformed() const { return malformed_; }
    // The page layout the hello gave, once it came (width 0 before).
    const Hello& hello() const { return hello_; }

  private:
    std::uint8_t partial_[sizeof(WireRecord)] = {};
    std::size_t have_ = 0;
    std::uint64_t malformed_ = 0;
    Hello hello_{};
};

// The child's copy of the page: takes the changed rectangle out of the shared page (any bytes,
// of any size: a mapping the child only reads) when its sequence number holds still.
class PageCopy {
  public:
    // False while the terminal is writing the page or the region is not a page; try again
    // soon. On success changed is what was copied (the whole page after a change of size).
    bool take(const std::uint8_t* region, std::size_t region_size, const Hello& hello,
              PageRect& changed);
    const std::vector<std::uint32_t>& pixels() const { return pixels_; }
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    std::vector<std::uint32_t> pixels_;
    int width_ = 0, height_ = 0;
};

// The page's fences, between the terminal and a watcher process. ThreadSanitizer takes no thread
// fences (and sees no other process anyway); its builds run on x86, where these two are only
// a barrier to the compiler, which a signal fence is as well.
inline void page_fence(int order) {
#if defined(__SANITIZE_THREAD__)
    __atomic_signal_fence(order);
#else
    __atomic_thread_fence(order);
#endif
}

// The union of two rectangles (an empty one, x0 >= x1 or y0 >= y1, adds nothing).
PageRect rect_union(PageRect a, PageRect b);
bool rect_empty(const PageRect& r);
// The rectangle cut to [0, w) x [0, h).
PageRect rect_clamp(PageRect r, int w, int h);

}  // namespace r47::host::watch
