// What a broker sends the plant publisher, from hostile bytes: the publisher connects to a
// listener of this process on the loopback address, which answers with the input and hangs up.
// The client library parses the packets, the publisher acts on what it says (a CONNACK with any
// reason, acknowledgements with refusals, messages it never asked for, a DISCONNECT); nothing
// here may crash, leak or read out of bounds, and the publisher must end up waiting to try again.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "host/plant/plant_publisher.h"

using namespace r47::host;

namespace {

struct Listener {
    int fd = -1;
    int port = 0;
};

const Listener& listener() {
    static Listener l;
    int& fd = l.fd;
    int& port = l.port;
    if (fd < 0) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0)
            std::abort();
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    return l;
}

void drive(PlantPublisher& p, int rounds, int wait_ms = 0) {
    std::vector<pollfd> fds;
    for (int i = 0; i < rounds; ++i) {
        fds.clear();
        p.poll_fds(fds);
        poll(fds.data(), fds.size(), wait_ms);
        p.polled(fds);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Listener& l = listener();
    PlantConfig config;
    config.host = "127.0.0.1";
    config.port = l.port;
    config.base = "fuzz/terminal";
    config.client_id = "fuzz";
    PlantPublisher publisher(config, [](Priority, const std::string&) {});
    PassReport r;
    r.screen = 26;
    r.link_up = 1;
    publisher.report(r, 0);

    // The connection the publisher makes: the input is all the broker ever says.
    int server = -1;
    for (int i = 0; i < 20 && server < 0; ++i) {
        drive(publisher, 1);
        pollfd w{l.fd, POLLIN, 0};
        if (poll(&w, 1, 20) > 0)
            server = accept4(l.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    }
    if (server >= 0) {
        drive(publisher, 2);  // the CONNECT goes out
        std::size_t at = 0;
        while (at < size) {
            const ssize_t n = send(server, data + at, size - at, MSG_NOSIGNAL);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
            drive(publisher, 1);
        }
        shutdown(server, SHUT_WR);
        drive(publisher, 4, 1);
        std::uint8_t sink[4096];
        while (recv(server, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
        close(server);
    }
    drive(publisher, 4);
    publisher.stop();
    for (int i = 0; i < 4 && !publisher.finished(); ++i) drive(publisher, 1);
    return 0;
}
