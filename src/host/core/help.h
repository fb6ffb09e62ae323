// The terminal's --help and --version: the only words its command line takes besides the port.
#pragma once

namespace r47::host {

// With exactly one argument, and that --help or --version: prints the usage or the version on
// standard output and returns the exit code (0, or 1 when standard output cannot be written).
// Otherwise -1: the command line is the program's to read, as it always was.
int answer_help_or_version(int argc, char** argv);

}  // namespace r47::host
