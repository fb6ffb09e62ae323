#include <fstream>
#include <sstream>

#include "modes.h"

namespace r47::sim {

bool read_text_file(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

int run_play(const std::string& path, Line& line, Listener& listener, bool verbose) {
    std::string text, error;
    if (!read_text_file(path, text)) {
        report("cannot read " + path);
        return 2;
    }
    host::Scenario scenario;
    if (!host::parse_scenario(text, scenario, error)) {
        report(path + ": " + error);
        return 2;
    }
    LineLink link(line, listener, verbose);
    host::Image image{};
    if (!host::run_scenario(scenario, link, image, error)) {
        report(path + ": " + error);
        return 1;
    }
    if (listener.line_gone()) return 1;
    report(interrupted() ? "play: interrupted" : "play: done");
    return 0;
}

}  // namespace r47::sim
