// r47clcd: the operator display terminal, on the Linux host.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/program.h"
#include "host/linux/help.h"
#include "host/linux/host_config.h"
#include "host/linux/linux_host.h"
#include "host/scripted/capture_writer.h"
#include "platform/machine.h"
#include "platform/recorder.h"

int main(int argc, char** argv) {
    // Before anything is opened: these two words are all the command line adds. Every other
    // single argument goes to the program's own reading of the port number, as it always did.
    if (int code = r47::host::answer_help_or_version(argc, argv); code >= 0) return code;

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
