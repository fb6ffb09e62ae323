#include "host/core/help.h"

#include <cstring>
#include <string>

#include "host/environment.h"
#include "version.h"

namespace r47::host {

namespace {

constexpr const char* help_head =
    "usage: r47clcd [PORT]\n"
    "       r47clcd --help | --version\n"
    "The operator display terminal of the R47 grinding-machine controller.\n"
    "PORT is 1 (COM1, the default) or 2 (COM2), read as a decimal number; anything else prints\n"
    "\"Bad parameter ...\" on standard error and ends with exit code 1. With two or more\n"
    "arguments COM1 is used.\n"
    "\n"
    "environment:\n";
// After the table of the variables.
constexpr const char* help_tail =
    "files, in the current directory:\n"
    "  R47CLCD.CFG                 the selector position, read at start and written at exit\n"
    "  SCR_xx.BMP                  screenshots (F5), xx the screen number in hexadecimal\n"
    "exit status:\n"
    "  0    ended with Esc, a closed window, SIGTERM, SIGINT or SIGHUP\n"
    "  1    bad parameter\n"
    "  3    no display for the panel window\n"
    "  4    the display went away (the terminal ended in order; a service starts it again)\n"
    "  10   not enough memory\n"
    "  255  the settings file could not be written\n";

}  // namespace

int answer_help_or_version(int argc, char** argv) {
    if (argc != 2) return -1;
    if (std::strcmp(argv[1], "--help") == 0)
        return print_on_stdout(help_head + environment_help() + help_tail);
    if (std::strcmp(argv[1], "--version") == 0)
        return print_on_stdout(std::string("r47clcd ") + version + "\n");
    return -1;
}

}  // namespace r47::host
