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

int main(int argc, char** argv) {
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
    capture.reset();  // flushed and closed before the process ends
    host.watchers().stop();
    // The display going away ends the terminal as a quit does, settings written; its own code
    // lets a service tell it from the operator's Esc and start the terminal again.
    if (code == 0 && host.display_gone()) return 4;
    // A quit signal while the window was opening: the terminal ended as asked, untouched.
    if (code == 3 && host.quit_before_window()) return 0;
    return code;
}
