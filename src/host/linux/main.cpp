// r47clcd: the operator display terminal, on the Linux host.
#include "app/program.h"
#include "host/linux/host_config.h"
#include "host/linux/linux_host.h"
#include "platform/machine.h"

int main(int argc, char** argv) {
    r47::host::LinuxHost host(r47::host::config_from_environment());
    r47::platform::machine_reset(host);
    r47::app::power_on();
    return r47::app::program_entry(argc, argv);
}
