#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace r47::platform {

namespace {

bool write_all(int fd, const std::uint8_t* data, std::size_t size, off_t offset) {
    while (size > 0) {
        ssize_t n = pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

std::string beside(const std::string& path, const char* bare_name) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return bare_name;
    return path.substr(0, slash + 1) + bare_name;
}

// Rewrites an open file in place: over the old bytes first, then cut to length, so nothing
// is truncated before the new content is there.
FileWrite rewrite(int fd, const std::uint8_t* data, std::size_t size) {
    bool ok = write_all(fd, data, size, 0);
    ok = ok && ftruncate(fd, static_cast<off_t>(size)) == 0;
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    return ok ? FileWrite::written : FileWrite::failed;
}

}  // namespace

bool trusted_link(const char* path) {
    struct stat link {};
    if (lstat(path, &link) != 0 || !S_ISLNK(link.st_mode) || link.st_uid != geteuid()) return false;
    std::string folder = path;
    std::size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    struct stat dir {};
    if (stat(folder.c_str(), &dir) != 0) return false;
    if (dir.st_uid != geteuid() && dir.st_uid != 0) return false;
    return (dir.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

long read_file(const char* name, std::uint8_t* data, std::size_t size) {
    // Non-blocking, so a FIFO under the name cannot hold the start up.
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    long got = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        got = 0;
        while (static_cast<std::size_t>(got) < size) {
            ssize_t n = read(fd, data + got, size - static_cast<std::size_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += n;
        }
    }
    close(fd);
    return got;
}

FileWrite write_file(const char* name, const char* temporary_name, const std::uint8_t* data,
                     std::size_t size, AtALink at_a_link) {
    std::string path = name;
    struct stat st {};
    if (at_a_link == AtALink::update_target && lstat(name, &st) == 0 && S_ISLNK(st.st_mode)) {
        // Another user's link, or one in a folder others may write, may point at any file of
        // ours: it is left, and nothing is written.
        if (!trusted_link(name)) return FileWrite::refused;
        // A link that names nothing makes no file where it points.
        char* target = realpath(name, nullptr);
        if (target == nullptr) return FileWrite::not_writable;
        path = target;
        std::free(target);
    }
    // The file there now, opened to learn whether it may be written at all; never a link, and
    // never waiting for the reader of a FIFO.
    int old = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (old >= 0) {
        if (fstat(old, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(old);
            return FileWrite::not_writable;
        }
    } else if (errno != ENOENT && !(errno == ELOOP && at_a_link == AtALink::replace)) {
        return FileWrite::not_writable;
    }

    std::string temporary = beside(path, temporary_name);
    mode_t mode = old >= 0 ? (st.st_mode & 07777) : 0666;
    int t = -1;
    for (int attempt = 0; attempt < 2 && t < 0; ++attempt) {
        t = open(temporary.c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                 mode);
        // Whatever holds the name (a stale temporary, a planted link or FIFO) is only a name
        // here: it goes, and the temporary is made afresh.
        if (t < 0 && errno == EEXIST)
            unlink(temporary.c_str());
        else if (t < 0)
            break;
    }
    if (t >= 0 && old >= 0) {
        // The new file takes over the old one's mode, whatever the umask, and its owner; where
        // the owner cannot be kept, the old file is rewritten where it is instead.
        bool kept = fchmod(t, mode) == 0;
        if (st.st_uid != geteuid() || st.st_gid != getegid())
            kept = fchown(t, st.st_uid, st.st_gid) == 0 && kept;
        if (!kept) {
            close(t);
            unlink(temporary.c_str());
            t = -1;
        }
    }
    if (t < 0) {
        // No temporary beside it (its name taken by a directory, or a folder we may not add
        // to): the file itself, if it may be written, or made afresh where nothing is.
        if (old < 0)
            old = open(path.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                       0666);
        if (old < 0) return FileWrite::not_writable;
        return rewrite(old, data, size);
    }
    if (old >= 0) close(old);
    bool ok = write_all(t, data, size, 0);
    ok = ok && fsync(t) == 0;
    ok = close(t) == 0 && ok;
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return FileWrite::failed;
    }
    // The rename is the folder's change, and a power cut before the file system commits it
    // brings the old file back: the folder is synced too (seen: a selector turned four seconds
    // before the power went came back at its position before).
    std::string folder = beside(path, ".");
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return FileWrite::written;
}

}  // namespace r47::platform
