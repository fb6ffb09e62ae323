// What a UUCP lock file names: a pid a running program could have, or nothing (stale).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "host/line/serial_port.h"
#include "host/pty_pair.h"

namespace r47::host {
namespace {

TEST(UucpLockFile, OnlyAPidAProgramCouldHaveNamesAHolder) {
    test::TempDir dir;
    std::int32_t binary = 4321;
    std::string four(reinterpret_cast<const char*>(&binary), 4);
    struct Case {
        const char* name;
        std::string text;
        long pid;
    };
    const Case cases[] = {
        {"ten characters and a newline", "      4321\n", 4321},
        {"a short text", "4321\n", 4321},
        {"four characters of text", "432\n", 432},
        {"four binary bytes", four, 4321},
        {"garbage", "who knows\n", 0},
        {"pid 0", "         0\n", 0},
        {"pid 1", "         1\n", 0},
        {"negative", "        -5\n", 0},
        {"wraps to 1 past 2^32", "4294967297\n", 0},
        {"beyond the pid range", "  99999999\n", 0},
        {"twenty digits", "99999999999999999999\n", 0},
        {"empty", "", 0},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file("LCK.." + std::to_string(i++));
        std::ofstream(path, std::ios::binary) << c.text;
        EXPECT_EQ(SerialPort::lock_file_pid(path), c.pid);
    }
    std::string fifo = dir.file("LCK..fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(SerialPort::lock_file_pid(fifo), 0);  // and does not wait for a writer
    std::string link = dir.file("LCK..link");
    ASSERT_EQ(symlink(dir.file("LCK..0").c_str(), link.c_str()), 0);
    EXPECT_EQ(SerialPort::lock_file_pid(link), 0);
}

}  // namespace
}  // namespace r47::host
