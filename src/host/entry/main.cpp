// r47clcd: the operator display terminal, on the Linux host.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "host/capture/capture_writer.h"
#include "host/core/help.h"
#include "host/core/host_config.h"
#include "host/core/linux_host.h"
#include "host/core/service_notify.h"
#include "host/entry/pass_report_source.h"
#include "host/environment.h"
#include "host/watch/supervisor.h"
#include "platform/machine.h"
#include "platform/recorder.h"
#include "screens/dispatcher.h"

#ifdef R47_HAVE_VIEW
#include "host/view/live_view_config.h"
#endif

namespace {

// R47CLCD_CAPTURE_LIMIT: bytes, or with K, M or G after the number; 0 for none.
std::uint64_t capture_limit() {
    using namespace r47::host;
    std::uint64_t fallback = 0, limit = 0;
    parse_size(std::string(variable(Var::capture_limit).fallback), fallback);
    const char* v = env_value(Var::capture_limit);
    if (v == nullptr) return fallback;
    if (!parse_size(v, limit)) {
        report_to_stderr(Priority::warning, name_of(Var::capture_limit) + "=" + v +
                                                " is not a size; using " +
                                                std::to_string(fallback));
        return fallback;
    }
    return limit;
}

// A watcher's memory limits in MB: its address space and resident memory, and the resident
// memory it may use under the sanitizers, whose shadow memory needs an address space without
// limit.
struct WatcherMemory {
    unsigned long long address_space, resident, resident_sanitized;
};

// Starts the watcher program as NAME with ARGS, said as TITLE in the terminal's lines (unused in
// a build with neither watcher).
[[maybe_unused]] void add_watcher(r47::host::LinuxHost& host, const char* name, const char* title,
                                  std::vector<std::string> args, WatcherMemory mb) {
    r47::host::watch::WatcherSetup setup;
    setup.name = name;
    setup.title = title;
    setup.program = r47::host::watch::watcher_program_path();
    setup.args = std::move(args);
#ifndef R47_SANITIZED
    setup.limits.address_space = mb.address_space << 20;
    setup.limits.resident = mb.resident << 20;
#else
    setup.limits.resident = mb.resident_sanitized << 20;
#endif
    host.watchers().add(std::make_unique<r47::host::watch::WatcherProcess>(
        std::move(setup), r47::host::report_to_stderr));
}

// R47CLCD_VIEW asks for the live view. The view is an extra for the service desk, and the
// panel comes first: a setting that cannot be used (a typo, a password file that is not safe,
// an address beyond this machine without a password) is one line saying what is wrong and that
// the view is off, and the terminal runs without it; it never opens a view unprotected. A view
// that cannot listen is reported the same way.
void add_live_view(r47::host::LinuxHost& host) {
    if (r47::host::env_value(r47::host::Var::view) == nullptr) return;
#ifdef R47_HAVE_VIEW
    r47::host::LiveViewConfig config;
    std::string error;
    if (!r47::host::live_view_config_from_environment(config, error)) {
        r47::host::report_to_stderr(r47::host::Priority::warning, error + "; the live view is off");
        return;
    }
    // The view itself runs in a watcher process of its own, which reads the same settings.
    add_watcher(host, "view", "view", {}, {1024, 256, 1024});
#else
    (void)host;
    r47::host::report_to_stderr(r47::host::Priority::warning,
                                "R47CLCD_VIEW: this build has no live view; the live view is off");
#endif
}

// The port the program will open, as it reads its one argument (decimal, leading blanks and a
// sign allowed, reading stops at the first non-digit): 2 is COM2, anything else COM1.
int port_of(int argc, char** argv) {
    return argc == 2 && std::atoi(argv[1]) == 2 ? 2 : 1;
}

// R47CLCD_MQTT=HOST[:PORT] publishes what the terminal shows to the plant's broker, from a
// watcher process of its own; it reads its settings itself and says what is wrong with them.
void add_plant_publisher(r47::host::LinuxHost& host, int com) {
    if (r47::host::env_value(r47::host::Var::mqtt) == nullptr) return;
#ifdef R47_HAVE_MQTT
    // The port's name and device, and the terminal's start, for the publisher's birth
    // information.
    const auto started = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    add_watcher(host, "plant", "plant publisher",
                {"COM" + std::to_string(com), host.config().com_path[com - 1],
                 std::to_string(started.count())},
                {512, 128, 768});
#else
    (void)host;
    (void)com;
    r47::host::report_to_stderr(
        r47::host::Priority::warning,
        "R47CLCD_MQTT: this build has no plant publisher; not publishing to the plant broker");
#endif
}

}  // namespace

int main(int argc, char** argv) {
    // A write that cannot be done is an error the terminal handles (the screenshot skipped,
    // the settings kept, recording stopped), not the end of it: under a file-size limit, with
    // a capture into a pipe whose reader quit, or standard error into a closed pipe.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    // Before anything is opened: these two words are all the command line adds. Every other
    // single argument goes to the program's own reading of the port number, as it always did.
    if (int code = r47::host::answer_help_or_version(argc, argv); code >= 0) return code;

    r47::host::LinuxHost host(r47::host::config_from_environment());
    host.watchers().set_report_source(
        [](r47::host::PassReport& r) { r = r47::host::read_pass_report(); });
    add_live_view(host);
    r47::platform::machine_reset(host);
    r47::app::power_on();
    // Under systemd: READY with the first picture, and the link's state as it changes.
    if (const char* s = std::getenv("NOTIFY_SOCKET"); s != nullptr && *s != '\0')
        host.watchers().add(std::make_unique<r47::host::ServiceStatus>());

    // R47CLCD_CAPTURE=FILE records the session for replay at the service desk.
    std::unique_ptr<r47::host::CaptureWriter> capture;
    if (const char* path = r47::host::env_value(r47::host::Var::capture)) {
        std::string label = r47::host::name_of(r47::host::Var::capture) + " (" + path + "): ";
        capture = std::make_unique<r47::host::CaptureWriter>(
            path, capture_limit(), [label](r47::host::Priority priority, const std::string& line) {
                r47::host::report_to_stderr(priority, label + line);
            });
        r47::platform::set_recorder(capture.get());
    }
    add_plant_publisher(host, port_of(argc, argv));
    int code = r47::app::program_entry(argc, argv);
    // The program's only code 1 is a port argument it could not use: say what it takes.
    if (code == 1)
        r47::host::console_to_stderr(r47::host::Priority::error,
                                     "usage: r47clcd [1|2]; r47clcd --help\n");
    host.set_program_counts(r47::app::passes_run, r47::screens::screens_drawn);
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
