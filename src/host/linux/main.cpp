// r47clcd: the operator display terminal, on the Linux host.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/program.h"
#include "host/linux/host_config.h"
#include "host/linux/linux_host.h"
#include "host/scripted/capture_writer.h"
#include "platform/machine.h"
#include "platform/recorder.h"

#ifdef R47_HAVE_VIEW
#include "host/linux/live_view.h"
#endif

namespace {

// R47CLCD_VIEW asks for the live view. A view that may not be opened as asked (a bad setting,
// an address beyond this machine without a password) keeps the terminal from starting, so
// that it is seen when it is set up; a view that cannot listen is reported and the terminal
// runs on without it.
bool add_live_view(r47::host::LinuxHost& host) {
    const char* asked = std::getenv("R47CLCD_VIEW");
    if (asked == nullptr || *asked == '\0') return true;
#ifdef R47_HAVE_VIEW
    r47::host::LiveViewConfig config;
    std::string error;
    if (!r47::host::live_view_config_from_environment(config, error)) {
        r47::host::report_to_stderr(error);
        return false;
    }
    if (auto view = r47::host::LiveView::open(config, error))
        host.watchers().add(std::move(view));
    else
        r47::host::report_to_stderr(error);
    return true;
#else
    (void)host;
    r47::host::report_to_stderr("R47CLCD_VIEW: this build has no live view");
    return false;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    r47::host::LinuxHost host(r47::host::config_from_environment());
    if (!add_live_view(host)) return 1;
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
