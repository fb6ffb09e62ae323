// r47sim: the controller's end of the line, for trying, demonstrating and testing the terminal.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "line.h"
#include "modes.h"
#include "talk.h"
#include "tour.h"
#include "version.h"

namespace {

constexpr const char* usage_text =
    "usage: r47sim [--device TTY] [--link PATH] [--verbose] MODE\n"
    "       r47sim --help | --version\n"
    "modes:\n"
    "  tour                   every screen in a loop; the terminal's keys steer it\n"
    "  play FILE              a scenario (see docs/scenarios.md)\n"
    "  flood [--corrupt R] [--seconds N] [--seed S] [--unpaced] [--log FILE]\n"
    "                         frames back to back at the line's rate; R: share of bytes spoilt;\n"
    "                         FILE: every frame as built, and which bytes were spoilt or dropped\n"
    "  replay FILE            what the controller sent in a capture (R47CLCD_CAPTURE of r47clcd),\n"
    "                         with its timing\n"
    "Without --device the simulator creates a pty and prints its path for R47CLCD_COM1;\n"
    "--link PATH also puts a symbolic link to it at PATH (never over an existing file).\n"
    "exit status:\n"
    "  0    the mode ran to its end, or was ended by SIGTERM, SIGINT or SIGHUP\n"
    "  1    a scenario step failed, or the line went away during a scenario\n"
    "  2    wrong command line, a file that cannot be read or written, or a line that cannot\n"
    "       be opened\n";

int usage() {
    std::fputs(usage_text, stderr);
    return 2;
}

std::string link_target(const std::string& link) {
    char buf[4096];
    ssize_t n = readlink(link.c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

bool parse_double(const char* s, double& out) {
    char* end = nullptr;
    out = std::strtod(s, &end);
    return end != s && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    using namespace r47::sim;
    std::string device, link_path, mode, file;
    bool verbose = false;
    FloodOptions flood;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--device" && i + 1 < argc)
            device = argv[++i];
        else if (a == "--link" && i + 1 < argc)
            link_path = argv[++i];
        else if (a == "--verbose")
            verbose = true;
        else if (a == "--help" || a == "-h")
            return r47::print_on_stdout(usage_text);
        else if (a == "--version")
            return r47::print_on_stdout(std::string("r47sim ") + r47::version + "\n");
        else if (a.rfind("--", 0) == 0)
            return usage();
        else
            break;
    }
    if (i >= argc) return usage();
    mode = argv[i++];
    if (mode == "play" || mode == "replay") {
        if (i + 1 != argc) return usage();
        file = argv[i];
    } else if (mode == "flood") {
        for (; i < argc; ++i) {
            std::string a = argv[i];
            double v = 0;
            if (i + 1 >= argc && a != "--unpaced") return usage();
            if (a == "--unpaced")
                flood.unpaced = true;
            else if (a == "--corrupt" && parse_double(argv[++i], v) && v >= 0 && v <= 1)
                flood.corrupt_rate = v;
            else if (a == "--seconds" && parse_double(argv[++i], v) && v >= 0)
                flood.seconds = v;
            else if (a == "--seed" && parse_double(argv[++i], v) && v >= 0 && v < 4e9)
                flood.seed = static_cast<unsigned>(v);
            else if (a == "--log")
                flood.log_path = argv[++i];
            else
                return usage();
        }
    } else if (mode != "tour" || i != argc) {
        return usage();
    }

    // The scenario or capture is read and checked first: a mistake in it is told before a
    // terminal is asked to start.
    std::string error;
    r47::host::Scenario scenario;
    std::vector<r47::host::CaptureEvent> events;
    if ((mode == "play" && !load_scenario(file, scenario, error)) ||
        (mode == "replay" && !load_capture(file, events, error))) {
        report_error(error);
        return 2;
    }

    catch_interrupts();
    Line line;
    if (device.empty() ? !line.open_pty(error) : !line.open_device(device, error)) {
        report_error(error);
        return 2;
    }
    bool linked = false;
    if (!link_path.empty()) {
        if (symlink(line.path().c_str(), link_path.c_str()) != 0) {
            report_error("cannot make the link " + link_path + ": " + std::strerror(errno));
            return 2;
        }
        linked = true;
    }
    if (device.empty())
        std::printf("pty %s\n", line.path().c_str());
    else
        std::printf("device %s\n", line.path().c_str());
    std::fflush(stdout);
    if (device.empty())
        report("start the terminal with R47CLCD_COM1=" +
               (link_path.empty() ? line.path() : link_path));

    Listener listener(line);
    int code = 0;
    if (mode == "tour")
        code = run_tour(line, listener, verbose);
    else if (mode == "play")
        code = run_play(file, scenario, line, listener, verbose);
    else if (mode == "flood")
        code = run_flood(flood, line, listener);
    else
        code = run_replay(events, line, listener, verbose);

    line.drain(1000);
    // Only the link this simulator made: another one may have put its own there since.
    if (linked && link_target(link_path) == line.path()) unlink(link_path.c_str());
    line.close();
    return code;
}
