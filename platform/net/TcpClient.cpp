/*
 * Opens a TCP connection to a numeric IPv4 address on a non-blocking socket, bounding the connect
 * with poll, and sends whole buffers, waiting for socket room up to a deadline that covers the
 * whole call. One mutex guards fd_ for Connect, Send, Close and IsConnected. CloseLocked is the
 * inner close that Send and Close use while they hold the lock. fd_ is -1 whenever the client is
 * not connected.
 */
#include "platform/net/TcpClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace net {

namespace {

void SetError(std::string* error, const std::string& text) {
    if (error) {
        *error = text;
    }
}

// The milliseconds left are clamped at 0, because a negative time-out would make poll wait
// forever; a remainder below 1 ms counts as 0.
int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

TcpClient::~TcpClient() {
    Close();
}

bool TcpClient::Connect(const std::string& host, std::uint16_t port, int timeoutMs,
                        std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ >= 0) {
        return true;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // Only a numeric address is taken; no name is looked up.
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        SetError(error, "not an IPv4 address: " + host);
        return false;
    }
    // Non-blocking from the start: the connect is bounded by the time-out, and sends never block.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetError(error, std::string("socket: ") + std::strerror(errno));
        return false;
    }
    int r = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    // The connect finishes in the background: writability ends the wait, and SO_ERROR then tells
    // the outcome. The deadline is fixed once, so retries after EINTR do not extend it.
    if (r != 0 && errno == EINPROGRESS) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        pollfd p{fd, POLLOUT, 0};
        for (;;) {
            r = poll(&p, 1, RemainingMs(deadline));
            if (r < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        if (r == 0) {
            close(fd);
            SetError(error, "connect: timed out");
            return false;
        }
        int soError = 0;
        socklen_t len = sizeof soError;
        // A failed poll is reported with its own errno, and a failed connect with SO_ERROR.
        if (r < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) {
            const int e = r < 0 ? errno : soError;
            close(fd);
            SetError(error, std::string("connect: ") + std::strerror(e));
            return false;
        }
    } else if (r != 0) {
        const int e = errno;
        close(fd);
        SetError(error, std::string("connect: ") + std::strerror(e));
        return false;
    }
    // fd_ is set only on success, so a failed attempt leaves the client unconnected and Connect
    // may be called again.
    fd_ = fd;
    return true;
}

bool TcpClient::Send(const void* data, std::size_t size, int sendTimeoutMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) {
        return false;
    }
    const auto* p = static_cast<const std::uint8_t*>(data);
    // The deadline covers the whole call, not each wait. Example: with 1000 ms, after waits of 600
    // and 400 ms, the next full buffer fails.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(sendTimeoutMs < 0 ? 0 : sendTimeoutMs);
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = send(fd_, p + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // No wait is made once the deadline has passed; the send then falls through to the close.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int wait = RemainingMs(deadline);
            if (wait > 0) {
                pollfd pfd{fd_, POLLOUT, 0};
                const int pr = poll(&pfd, 1, wait);
                // Ready (or an error the next send will report), or interrupted: try again.
                if (pr > 0 || (pr < 0 && errno == EINTR)) {
                    continue;
                }
            }
        }
        // This is reached on any other error, on a send of 0 bytes, or when the wait ran out or
        // failed.
        CloseLocked();
        return false;
    }
    return true;
}

void TcpClient::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    CloseLocked();
}

// The caller must hold mutex_.
void TcpClient::CloseLocked() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

bool TcpClient::IsConnected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fd_ >= 0;
}

}  // namespace net
