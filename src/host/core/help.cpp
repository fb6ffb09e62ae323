#include "host/core/help.h"

#include <cstring>
#include <string>

#include "version.h"

namespace r47::host {

namespace {

constexpr const char* help_text =
    "usage: r47clcd [PORT]\n"
    "       r47clcd --help | --version\n"
    "The operator display terminal of the R47 grinding-machine controller.\n"
    "PORT is 1 (COM1, the default) or 2 (COM2), read as a decimal number; anything else prints\n"
    "\"Bad parameter ...\" on standard error and ends with exit code 1. With two or more\n"
    "arguments COM1 is used.\n"
    "\n"
    "environment:\n"
    "  R47CLCD_COM1, R47CLCD_COM2  device behind COM1 / COM2 (default /dev/ttyS0, /dev/ttyS1)\n"
    "  R47CLCD_SCALE               whole scale 1, 2, ... (full screen too; at most what fits),\n"
    "                              fit: as large as the window allows at 4:3, or panel: only\n"
    "                              the rows the panel is drawn in, as large as they fit\n"
    "                              (default: the largest whole scale that fits)\n"
    "  R47CLCD_FULLSCREEN          1: start full screen (Alt+Enter toggles)\n"
    "  R47CLCD_CAPTURE             file that records the session, for r47sim replay\n"
    "  R47CLCD_CAPTURE_LIMIT       largest capture, bytes or with K, M, G (default 256M; 0: none)\n"
    "  R47CLCD_STATS               file that gets the host's counters at exit\n"
    "  R47CLCD_LOCK_DIR            where the ports' UUCP lock files go (default /run/lock)\n"
    "  R47CLCD_VIEW                [ADDRESS:]PORT of a read-only live view for VNC viewers, and\n"
    "                              a browser page on the port 100 below it (default: none)\n"
    "  R47CLCD_VIEW_HTTP           port of the browser page\n"
    "  R47CLCD_VIEW_SCALE          1 or 2: the view's picture at the page's size or doubled\n"
    "  R47CLCD_VIEW_PASSWORD_FILE  file whose first line is the viewers' password\n"
    "  R47CLCD_MQTT                HOST[:PORT] of an MQTT broker to publish what the terminal\n"
    "                              shows to (default: none)\n"
    "  R47CLCD_MQTT_TOPIC          topic base (default r47clcd/HOST-COM1-TAG, TAG from the\n"
    "                              machine id)\n"
    "  R47CLCD_MQTT_CLIENT_ID      client id (default r47clcd-HOST-COM1-TAG)\n"
    "  R47CLCD_MQTT_PASSWORD_FILE  user name and password for the broker, a line each\n"
    "  R47CLCD_MQTT_CA             CA certificate: TLS to the broker, its certificate checked\n"
    "  R47CLCD_MQTT_FORMAT         json (default) or sparkplug (Sparkplug B)\n"
    "  R47CLCD_MQTT_JSON           typed (default: numbers, units, times) or strings (older)\n"
    "  R47CLCD_SPARKPLUG_GROUP     Sparkplug group id (default r47clcd)\n"
    "  R47CLCD_SPARKPLUG_NODE      Sparkplug edge node id (default HOST-COM1-TAG)\n"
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
    if (std::strcmp(argv[1], "--help") == 0) return print_on_stdout(help_text);
    if (std::strcmp(argv[1], "--version") == 0)
        return print_on_stdout(std::string("r47clcd ") + version + "\n");
    return -1;
}

}  // namespace r47::host
