// What the tests' socket stand-ins share: a TCP socket on a loopback port the system picks, a
// loopback port where nothing listens, and the loop that takes a listening socket's connections
// until it is asked to stop.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace testenv {

// A TCP socket bound to a loopback port the system picks, not yet listening; the port in *port.
inline int BoundLoopbackSocket(std::uint16_t* port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

// A loopback port where nothing listens: one the system gave out and took back.
inline std::uint16_t ClosedLoopbackPort() {
    std::uint16_t port = 0;
    close(BoundLoopbackSocket(&port));
    return port;
}

// Hands each connection the listening socket takes to take, until stop is set (looked at every
// 20 ms while no connection comes).
inline void AcceptUntil(int listening, const std::atomic<bool>& stop,
                        const std::function<void(int fd)>& take) {
    while (!stop) {
        pollfd p{listening, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) {
            continue;
        }
        const int fd = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            take(fd);
        }
    }
}

}  // namespace testenv
