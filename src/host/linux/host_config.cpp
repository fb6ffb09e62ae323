#include "host/linux/host_config.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace r47::host {

namespace {
// No screen is 64 times the page's width; a larger number is a typing slip.
constexpr long largest_scale = 64;
}  // namespace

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

HostConfig config_from_environment() {
    HostConfig c;
    c.report = report_to_stderr;
    const char* names[2] = {"R47CLCD_COM1", "R47CLCD_COM2"};
    for (int i = 0; i < 2; ++i) {
        const char* v = std::getenv(names[i]);
        if (v != nullptr && *v != '\0') c.com_path[i] = v;
    }
    if (const char* v = std::getenv("R47CLCD_SCALE"); v != nullptr && *v != '\0') {
        char* end = nullptr;
        long s = std::strtol(v, &end, 10);
        if (std::string(v) == "fit") {
            c.fit = true;
        } else if (std::string(v) == "panel") {
            c.panel = true;
        } else if (end != v && *end == '\0' && s >= 1 && s <= largest_scale) {
            c.scale = static_cast<int>(s);
        } else {
            c.report(
                Priority::warning,
                std::string("R47CLCD_SCALE=") + v +
                    " is neither a whole scale, fit nor panel; using the largest whole scale that "
                    "fits");
        }
    }
    if (const char* v = std::getenv("R47CLCD_FULLSCREEN"); v != nullptr && *v != '\0') {
        std::string s = v;
        if (s == "1") {
            c.fullscreen = true;
        } else if (s != "0") {
            c.report(Priority::warning,
                     "R47CLCD_FULLSCREEN=" + s + " is neither 1 nor 0; starting in a window");
        }
    }
    if (const char* v = std::getenv("R47CLCD_STATS"); v != nullptr) c.stats_path = v;
    return c;
}

}  // namespace r47::host
