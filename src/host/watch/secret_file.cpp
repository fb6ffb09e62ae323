#include "host/watch/secret_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/fd.h"

namespace r47::host {

namespace {

std::string mode_text(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

bool read_secret_file(const std::string& path, SecretKind kind, std::string& text,
                      std::string& error) {
    const bool secret = kind == SecretKind::secret;
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (secret ? O_NOFOLLOW : 0);
    const Fd fd(::open(path.c_str(), flags));
    if (!fd) {
        error = secret && errno == ELOOP ? "a symbolic link; name the file itself"
                                         : std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    struct stat st {};
    auto refuse = [&](const std::string& why) {
        error = why;
        return false;
    };
    if (fstat(fd.get(), &st) != 0)
        return refuse(std::string("cannot read: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
    const std::size_t most = secret ? max_secret_bytes : max_certificate_bytes;
    if (static_cast<std::uint64_t>(st.st_size) > most)
        return refuse("larger than " + std::to_string(most >> 10) + " KB; not a " +
                      (secret ? "password file" : "CA certificate"));
    if (st.st_uid != geteuid() && st.st_uid != 0)
        return refuse("it belongs to another user (uid " + std::to_string(st.st_uid) +
                      "); it must be yours (or root's)");
    if (secret && (st.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0)
        return refuse("group or others may read or write it (mode " + mode_text(st.st_mode) +
                      "); chmod 600 it");
    if (!secret && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return refuse("group or others may write it (mode " + mode_text(st.st_mode) +
                      "); chmod 644 it");
    // Read as non-blocking as it was opened: a regular file never says EAGAIN.
    text.clear();
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return refuse(std::string("cannot read: ") + std::strerror(errno));
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > most) return refuse("it grew while it was read");
    }
    return true;
}

std::string secret_file_path(const char* setting_value, const char* credential_name) {
    if (setting_value != nullptr && *setting_value != '\0') return setting_value;
    const char* dir = std::getenv("CREDENTIALS_DIRECTORY");
    if (dir == nullptr || *dir == '\0') return {};
    std::string path = std::string(dir) + "/" + credential_name;
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? path : std::string();
}

}  // namespace r47::host
