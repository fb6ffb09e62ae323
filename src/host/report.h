// The host's one-line reports for the person who looks after the terminal: each with the
// priority a log reader filters by. On standard error they are plain lines for a person at a
// terminal; where standard error is the system journal's stream, each line carries its priority
// in the journal's own prefix (<3> and so on), so that only what needs a look shows among the
// warnings.
#pragma once

#include <functional>
#include <string>

namespace r47::host {

enum class Priority { error = 3, warning = 4, info = 6 };

// Where a part of the host sends its reports (standard error in the real program).
using Report = std::function<void(Priority, const std::string&)>;

// One line on standard error, prefixed with the program's name; with the journal's priority
// prefix where standard error is the journal's stream (systemd's JOURNAL_STREAM names it).
void report_to_stderr(Priority priority, const std::string& line);
// The program's own console text (its start-up messages), as it writes it, on standard error:
// in the journal, each of its lines with the priority and without the line ends.
void console_to_stderr(Priority priority, const std::string& text);
// Whether standard error is the journal's stream; read once.
bool stderr_is_journal();

}  // namespace r47::host
