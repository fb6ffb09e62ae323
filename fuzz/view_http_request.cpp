// What a browser (or anything at all) sends the view's page server and its VNC port before the
// picture: the request head, the Host rule, the WebSocket upgrade on both ports, and the page's
// answer to any method and target. Nothing may crash or read past the bytes; an accepted
// upgrade always names the page's own origin.
#include <cstdlib>
#include <string>

#include "host/view/live_view_http.h"
#include "host/view/live_view_request.h"

using namespace r47::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static LiveViewHttp http("/nonexistent", [] { return std::string("{}"); });
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    HttpRequest request;
    std::size_t head = 0;
    HeadRead read = read_request_head(bytes, LiveViewHttp::max_request, request, head);
    if (read != HeadRead::done) return 0;
    if (head > size) std::abort();
    http.respond(request.method, request.target);
    for (int page_port : {0, 5800}) {
        std::string response, why;
        std::string status =
            websocket_answer(request, WebSocketRule{"panel-pc", page_port}, response, why);
        if (status.rfind("101", 0) == 0) {
            const std::string* origin = request.header("origin");
            if (origin == nullptr || response.find("Sec-WebSocket-Accept: ") == std::string::npos)
                std::abort();
        } else if (why.empty() || !response.empty()) {
            std::abort();
        }
    }
    return 0;
}
