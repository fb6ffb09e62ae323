// What a viewer sends once it has its version, handed to the VNC server the way the view does it
// (a whole message at a time, refused kinds closed) with the view's own settings: view only,
// input dropped, every message read to its end without the library ever waiting.
#include <poll.h>
#include <rfb/rfb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "host/view/live_view.h"

using namespace r47::host;

namespace {

void quiet(const char*, ...) {}
void drop_key(rfbBool, rfbKeySym, rfbClientPtr) {}
void drop_pointer(int, int, int, rfbClientPtr) {}
void drop_cut_text(char*, int, rfbClientPtr) {}
rfbNewClientAction view_only(rfbClientPtr cl) {
    cl->viewOnly = TRUE;
    return RFB_CLIENT_ACCEPT;
}

rfbScreenInfoPtr screen() {
    static rfbScreenInfoPtr s = [] {
        rfbLog = quiet;
        rfbErr = quiet;
        int argc = 1;
        char program[] = "fuzz";
        char* argv[] = {program, nullptr};
        // A small picture, so that every update fits the socket pair's buffer.
        rfbScreenInfoPtr p = rfbGetScreen(&argc, argv, 64, 48, 8, 3, 4);
        static std::uint32_t pixels[64 * 48];
        for (int i = 0; i < 64 * 48; ++i) pixels[i] = static_cast<std::uint32_t>(i * 2654435761u);
        p->frameBuffer = reinterpret_cast<char*>(pixels);
        p->alwaysShared = TRUE;
        p->cursor = nullptr;
        p->kbdAddEvent = drop_key;
        p->ptrAddEvent = drop_pointer;
        p->setXCutText = drop_cut_text;
        p->newClientHook = view_only;
        p->deferUpdateTime = 0;
        return p;
    }();
    return s;
}

void drain(int fd) {
    char buf[65536];
    while (recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 60000) return 0;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair) != 0) std::abort();
    // The library's first look at a socket must see "RFB " at once, as the view arranges.
    std::string in = "RFB 003.008\n";
    in.append(reinterpret_cast<const char*>(data), size);
    if (send(pair[1], in.data(), in.size(), MSG_DONTWAIT) != static_cast<ssize_t>(in.size()))
        std::abort();
    rfbClientPtr cl = rfbNewClient(screen(), pair[0]);
    if (cl == nullptr) std::abort();
    for (int round = 0; round < 64 && cl->sock != RFB_INVALID_SOCKET; ++round) {
        drain(pair[1]);
        HandOver h = hand_over_messages(cl, 16);
        if (h != HandOver::waiting) break;
        if (cl->state == rfbClientRec::RFB_NORMAL) rfbUpdateClient(cl);
        rfbMarkRectAsModified(screen(), 0, 0, 64, 48);
    }
    drain(pair[1]);
    if (cl->sock != RFB_INVALID_SOCKET) rfbCloseClient(cl);
    rfbClientConnectionGone(cl);
    close(pair[1]);
    return 0;
}
