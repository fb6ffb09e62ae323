// The owning descriptor: exactly one owner closes, once, and a move or a release never does.
#include "host/fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

namespace r47::host {
namespace {

bool is_open(int fd) {
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

TEST(Fd, TheLastOwnerClosesAndNobodyElse) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const int r = ends[0], w = ends[1];
    {
        Fd a(r);
        Fd b = std::move(a);  // a move hands it over, open
        EXPECT_FALSE(a);
        EXPECT_TRUE(is_open(r));
        b.reset(r);  // holding the same one again keeps it
        EXPECT_TRUE(is_open(r));
        Fd c(w);
        c = std::move(b);  // the one c held goes, the one it takes stays
        EXPECT_FALSE(is_open(w));
        EXPECT_TRUE(is_open(r));
        EXPECT_EQ(c.get(), r);
    }
    EXPECT_FALSE(is_open(r));  // and the last holder closed it on its way out

    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    Fd kept(ends[0]);
    const int taken = kept.release();
    EXPECT_FALSE(kept);
    EXPECT_TRUE(is_open(taken));
    EXPECT_TRUE(Fd(taken).close_checked());
    Fd twice(ends[1]);
    EXPECT_TRUE(twice.close_checked());
    EXPECT_TRUE(twice.close_checked());  // nothing held, nothing to report
    EXPECT_FALSE(is_open(ends[1]));
}

}  // namespace
}  // namespace r47::host
