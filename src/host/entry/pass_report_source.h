// Where the pass report comes from: the one place under host/ that reads the program's state
// (the state image, the link, the message line, the header panel, the selector). The entry
// point hands it to the host's watchers; nothing else on the host's side looks at the program.
#pragma once

#include "host/pass_report.h"

namespace r47::host {

// What the last pass showed. Main thread only, after a pass; reads, never writes.
PassReport read_pass_report();

}  // namespace r47::host
