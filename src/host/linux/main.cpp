// r47clcd: the operator display terminal, on the Linux host.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/program.h"
#include "host/linux/host_config.h"
#include "host/linux/linux_host.h"
#include "host/scripted/capture_writer.h"
#include "platform/machine.h"
#include "platform/recorder.h"
#include "version.h"

namespace {

constexpr const char* help_text =
    "usage: r47clcd [PORT]\n"
    "       r47clcd --help | --version\n"
    "The operator display terminal of the R47 grinding-machine controller.\n"
    "PORT is 1 (COM1, the default) or 2 (COM2), read as a decimal number; anything else prints\n"
    "\"Bad parameter ...\" and ends with exit code 1. With two or more arguments COM1 is used.\n"
    "\n"
    "environment:\n"
    "  R47CLCD_COM1, R47CLCD_COM2  device behind COM1 / COM2 (default /dev/ttyS0, /dev/ttyS1)\n"
    "  R47CLCD_SCALE               integer window scale (default: the largest that fits)\n"
    "  R47CLCD_FULLSCREEN          1: start full screen (Alt+Enter toggles)\n"
    "  R47CLCD_CAPTURE             file that records the session, for r47sim replay\n"
    "files, in the current directory:\n"
    "  R47CLCD.CFG                 the selector position, read at start and written at exit\n"
    "  SCR_xx.BMP                  screenshots (F5), xx the screen number in hexadecimal\n"
    "exit status:\n"
    "  0    ended with Esc, a closed window, SIGTERM, SIGINT or SIGHUP\n"
    "  1    bad parameter\n"
    "  3    no display for the panel window\n"
    "  10   not enough memory\n"
    "  255  the settings file could not be written\n";

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: these two words are all the command line adds. Every other
    // single argument goes to the program's own reading of the port number, as it always did.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return r47::print_on_stdout(help_text);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return r47::print_on_stdout(std::string("r47clcd ") + r47::version + "\n");

    r47::host::LinuxHost host(r47::host::config_from_environment());
    r47::platform::machine_reset(host);
    r47::app::power_on();

    // R47CLCD_CAPTURE=FILE records the session for replay at the service desk.
    std::unique_ptr<r47::host::CaptureWriter> capture;
    if (const char* path = std::getenv("R47CLCD_CAPTURE"); path != nullptr && *path != '\0') {
        if (std::FILE* f = std::fopen(path, "w")) {
            capture = std::make_unique<r47::host::CaptureWriter>(f);
            r47::platform::set_recorder(capture.get());
        } else {
            std::fprintf(stderr, "r47clcd: R47CLCD_CAPTURE (%s): cannot write: %s; not recording\n",
                         path, std::strerror(errno));
        }
    }
    int code = r47::app::program_entry(argc, argv);
    r47::platform::set_recorder(nullptr);
    host.watchers().stop();
    return code;
}
