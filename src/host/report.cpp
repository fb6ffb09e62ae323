#include "host/report.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace r47::host {

bool stderr_is_journal() {
    // systemd puts "device:inode" of the stream it connected into JOURNAL_STREAM; a child whose
    // standard error went elsewhere (a pipe, a file, a terminal) inherits the variable, so the
    // stream itself decides.
    static const bool journal = [] {
        const char* v = std::getenv("JOURNAL_STREAM");
        if (v == nullptr) return false;
        std::uintmax_t dev = 0, ino = 0;
        int used = 0;
        if (std::sscanf(v, "%" SCNuMAX ":%" SCNuMAX "%n", &dev, &ino, &used) != 2 ||
            v[used] != '\0')
            return false;
        struct stat st {};
        return fstat(2, &st) == 0 && static_cast<std::uintmax_t>(st.st_dev) == dev &&
               static_cast<std::uintmax_t>(st.st_ino) == ino;
    }();
    return journal;
}

void report_to_stderr(Priority priority, const std::string& line) {
    if (stderr_is_journal())
        std::fprintf(stderr, "<%d>r47clcd: %s\n", static_cast<int>(priority), line.c_str());
    else
        std::fprintf(stderr, "r47clcd: %s\n", line.c_str());
    std::fflush(stderr);
}

void console_to_stderr(Priority priority, const std::string& text) {
    if (!stderr_is_journal()) {
        std::fputs(text.c_str(), stderr);
    } else {
        // The journal takes a line at a time; the console's carriage returns and empty lines
        // mean nothing there.
        std::string out;
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            line.erase(0, line.find_first_not_of('\r'));
            while (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty())
                out += "<" + std::to_string(static_cast<int>(priority)) + ">" + line + "\n";
            start = end + 1;
        }
        std::fputs(out.c_str(), stderr);
    }
    std::fflush(stderr);
}

}  // namespace r47::host
