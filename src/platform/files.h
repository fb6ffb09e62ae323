// The DOS file services the program calls (open, read, write, close), done the way a Linux
// program that writes into a working directory others may share must do them: no open waits
// on a FIFO, nothing but a regular file is read or written, no temporary file follows a link,
// and a file is put in place only once it is complete and on the disk.
#pragma once

#include <cstddef>
#include <cstdint>

namespace r47::platform {

// Up to size bytes from the start of a regular file; -1 if there is no regular file of that
// name that can be read (missing, unreadable, a FIFO, a device, a directory).
long read_file(const char* name, std::uint8_t* data, std::size_t size);

enum class FileWrite : std::uint8_t {
    written,
    not_writable,  // no file can be made there, or the one there is not ours to write: untouched
    failed,        // writing, syncing or renaming failed: the old file is as it was
    refused,       // a link someone else could have put there: neither it nor its target touched
};

enum class AtALink : std::uint8_t {
    replace,        // a link of that name is replaced by the file; its target is never written
    update_target,  // the file the link names is updated, in its own directory, when the link
                    // is the user's own in a folder only they may change (trusted_link)
};

// Whether the link at path can only be the user's own doing: it belongs to this user, and its
// folder belongs to this user or root and no one else may write it. Anyone who may add names
// to a shared folder could have put a link there, pointing at any file of ours.
bool trusted_link(const char* path);

// Writes data as the whole content of name. The bytes go to temporary_name (a bare file name)
// beside the file, created afresh (never through a link) and synced, and are renamed over it.
// A file that exists but cannot be opened for writing, or is not a regular file, is left as
// it is. Where no temporary can be made beside a writable file, the file is rewritten in
// place (never through a link).
FileWrite write_file(const char* name, const char* temporary_name, const std::uint8_t* data,
                     std::size_t size, AtALink at_a_link);

}  // namespace r47::platform
