// Whatever a capture file holds: the reader either refuses it with a reason or gives events
// that write back to lines it reads again as the same events.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/scripted/capture.h"

using namespace r47;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<host::CaptureEvent> events;
    std::string error;
    if (!host::read_capture(text, events, error)) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    std::string again = host::capture_header() + "\n";
    for (const auto& e : events) again += host::capture_line(e) + "\n";
    std::vector<host::CaptureEvent> back;
    if (!host::read_capture(again, back, error) || back.size() != events.size()) std::abort();
    for (std::size_t i = 0; i < events.size(); ++i)
        if (back[i].kind != events[i].kind || back[i].window != events[i].window ||
            back[i].bytes != events[i].bytes)
            std::abort();
    return 0;
}
