#include "modes.h"

namespace r47::sim {

bool load_scenario(const std::string& path, host::Scenario& scenario, std::string& error) {
    std::string text;
    if (!host::read_input_file(path, text, error)) return false;
    if (!host::parse_scenario(text, scenario, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool load_capture(const std::string& path, std::vector<host::CaptureEvent>& events,
                  std::string& error) {
    std::string text;
    if (!host::read_input_file(path, text, error)) return false;
    if (!host::read_capture(text, events, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

int run_play(const std::string& path, const host::Scenario& scenario, Line& line,
             Listener& listener, bool verbose) {
    std::string error;
    LineLink link(line, listener, verbose);
    host::Image image{};
    if (!host::run_scenario(scenario, link, image, error)) {
        report_error(path + ": " + error);
        return 1;
    }
    if (listener.line_gone()) return 1;
    report(interrupted() ? "play: interrupted" : "play: done");
    return 0;
}

}  // namespace r47::sim
