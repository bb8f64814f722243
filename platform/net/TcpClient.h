// A small TCP client on POSIX sockets. Send and Close are safe to call from several threads: they
// share one lock, so the socket is never closed while another thread sends on it, and a send
// after the close is a no-op. Sends never raise SIGPIPE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace net {

class TcpClient {
public:
    TcpClient() = default;
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // Connects to a numeric IPv4 address; gives up after timeoutMs. False (and *error set) when
    // the address is not an IPv4 address, the connection is refused or the time ran out. A client
    // that is connected already returns true.
    bool Connect(const std::string& host, std::uint16_t port, int timeoutMs,
                 std::string* error = nullptr);

    // Sends all bytes, waiting at most sendTimeoutMs for room in the socket buffer (a peer that
    // stops reading cannot stall the caller for longer). On failure the socket is closed, and
    // every later send returns false.
    bool Send(const void* data, std::size_t size, int sendTimeoutMs = 1000);

    void Close();
    bool IsConnected() const;

private:
    void CloseLocked();

    mutable std::mutex mutex_;
    int fd_ = -1;
};

}  // namespace net
