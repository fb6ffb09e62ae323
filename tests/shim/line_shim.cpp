// A serial driver that refuses what the terminal asks of it, put under the real terminal with
// LD_PRELOAD, so that a test can show what the terminal does on a line it cannot have its way
// with. Only ttys are touched; files, sockets and pipes go through as they are.
//
//   R47_SHIM_REFUSE_PARITY=1   tcsetattr refuses any setting with parity (EINVAL), as the
//                              driver of an adapter that cannot do parity
//   R47_SHIM_WRITES=PATTERN    each write to a tty takes the next letter of PATTERN, round and
//                              round: 'w' goes through, 'b' fails with EAGAIN as a full
//                              buffer, 'h' takes only the first byte
#include <dlfcn.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int tcsetattr(int fd, int when, const struct termios* t) {
    static auto real = next<int (*)(int, int, const struct termios*)>("tcsetattr");
    const char* refuse = std::getenv("R47_SHIM_REFUSE_PARITY");
    if (refuse != nullptr && *refuse == '1' && t != nullptr && (t->c_cflag & PARENB)) {
        errno = EINVAL;
        return -1;
    }
    return real(fd, when, t);
}

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    static unsigned calls = 0;
    const char* pattern = std::getenv("R47_SHIM_WRITES");
    if (pattern == nullptr || *pattern == '\0' || size == 0 || !isatty(fd))
        return real(fd, data, size);
    char what = pattern[calls++ % std::strlen(pattern)];
    if (what == 'b') {
        errno = EAGAIN;
        return -1;
    }
    return real(fd, data, what == 'h' ? 1 : size);
}
