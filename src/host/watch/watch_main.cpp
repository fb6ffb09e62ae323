// r47clcd-watch: the terminal's watcher processes. The terminal starts it with a watcher's name
// and the wire's descriptors (docs/watchers.md); it is no program to run by hand.
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef R47_HAVE_VIEW
#include "host/view/live_view.h"
#endif
#ifdef R47_HAVE_MQTT
#include "host/plant/plant_config.h"
#include "host/plant/plant_publisher.h"
#endif
#include "host/watch/child.h"
#include "version.h"

namespace {

using namespace r47::host;
using namespace r47::host::watch;

#ifdef R47_HAVE_MQTT
// plant PORT_NAME [DEVICE [STARTED_MS]]
int run_plant(ChildChannel& channel, int argc, char** argv) {
    const std::string port_name = argc > 2 ? argv[2] : "COM1";
    auto config = plant_config_from_environment(child_report, port_name);
    if (!config) return exit_settings;
    // The birth information: the terminal's own start, not this process's (which may be a
    // restart of the watcher).
    config->info.version = r47::version;
    if (argc > 3) config->info.device = argv[3];
    if (argc > 4) config->info.started = std::strtoll(argv[4], nullptr, 10);
    PlantPublisher publisher(std::move(*config), child_report);
    // From here on: the network, and the resolver's files at each look-up.
    Sandbox sandbox;
    sandbox.network = true;
    sandbox.read_files = true;
    std::string error;
    if (!lock_down(sandbox, error)) {
        child_report(Priority::warning, "plant broker: " + error + "; not publishing");
        return exit_settings;
    }
    return run_child(channel, publisher);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // Whether standard error is the journal is looked at once, now, before the watcher's system
    // calls are locked down: the reports that come later need nothing of the filter.
    stderr_is_journal();
    if (argc < 2) {
        child_report(Priority::error,
                     "r47clcd-watch: started by the terminal only (usage: r47clcd-watch NAME ...)");
        return exit_settings;
    }
    std::string error;
    auto channel = ChildChannel::open(error);
    if (!channel) {
        child_report(Priority::error, error);
        return exit_settings;
    }
#ifdef R47_HAVE_MQTT
    if (std::strcmp(argv[1], "plant") == 0) return run_plant(*channel, argc, argv);
#endif
#ifdef R47_HAVE_VIEW
    if (std::strcmp(argv[1], "view") == 0) return run_live_view(*channel);
#endif
    child_report(Priority::error, std::string("r47clcd-watch: no watcher named ") + argv[1]);
    return exit_settings;
}
