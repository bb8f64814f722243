// A TCP listener on 127.0.0.1 with an ephemeral port that collects what one client sends.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fwtest {

// Run() on a background thread owns the client socket and fills data_. Tests read data_ under
// mutex_, and the constructor starts that thread, so the server accepts as soon as it exists.
class LoopbackServer {
public:
    LoopbackServer() {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port. getsockname below reads back the chosen one
        // for Port().
        addr.sin_port = 0;
        bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(listen_, 4);
        socklen_t len = sizeof addr;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // The thread is started last, because Run reads listen_ at once.
        thread_ = std::thread([this] { Run(); });
    }
    ~LoopbackServer() {
        // Run sees stop_ after its current poll, which times out after 20 ms. listen_ is closed
        // only after join, once the thread no longer uses it.
        stop_ = true;
        thread_.join();
        close(listen_);
    }

    std::uint16_t Port() const { return port_; }

    // Closes the accepted connection (the peer's later sends fail) and accepts no more.
    void DropClient() { drop_ = true; }

    // Waits until at least n bytes arrived or the time-out passed; returns what arrived.
    std::string WaitFor(std::size_t n, int timeoutMs = 10000) {
        std::unique_lock<std::mutex> lock(mutex_);
        // This returns whatever has arrived even when the time-out passed first, so callers must
        // check the length themselves.
        cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return data_.size() >= n; });
        return data_;
    }
    // Waits until the last whole 8-byte message received is `last` (e.g. "5 100") or the time-out
    // passed; returns what arrived.
    std::string WaitForLast(const std::string& last, int timeoutMs = 10000) {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            // For example, with 19 bytes whole is 16: the message at bytes 8..15 is checked, and
            // the 3 bytes of an unfinished one are ignored.
            const std::size_t whole = data_.size() / 8 * 8;
            if (whole == 0) {
                return false;
            }
            std::string m = data_.substr(whole - 8, 8);
            // Messages are NUL-padded, so "5 100" plus three NULs becomes "5 100". An 8-character
            // message has no NUL and stays whole.
            m.resize(m.find('\0') == std::string::npos ? 8 : m.find('\0'));
            return m == last;
        });
        return data_;
    }
    std::string Data() {
        std::lock_guard<std::mutex> lock(mutex_);
        return data_;
    }
    bool ClientDropped() const { return dropped_; }

private:
    void Run() {
        int client = -1;
        while (!stop_) {
            if (client >= 0 && drop_) {
                close(client);
                client = -1;
                dropped_ = true;
            }
            // Only one socket is polled: the client while connected, otherwise the listener. A
            // second client waits in the backlog until the first is gone.
            pollfd p{client >= 0 ? client : listen_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) {
                continue;
            }
            if (client < 0) {
                if (!drop_) {
                    client = accept(listen_, nullptr, nullptr);
                }
                continue;
            }
            char buf[4096];
            const ssize_t n = read(client, buf, sizeof buf);
            // Zero means the peer closed and a negative value means an error. Either way data_
            // keeps its bytes and the loop goes back to accepting.
            if (n <= 0) {
                close(client);
                client = -1;
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            data_.append(buf, static_cast<std::size_t>(n));
            cv_.notify_all();
        }
        if (client >= 0) {
            close(client);
        }
    }

    int listen_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> drop_{false};
    std::atomic<bool> dropped_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::string data_;
};

// Splits the received stream into 8-byte messages "code value" (e.g. "4 42").
inline std::vector<std::string> Messages(const std::string& data) {
    std::vector<std::string> out;
    // A trailing partial message is skipped; 20 bytes give two messages.
    for (std::size_t i = 0; i + 8 <= data.size(); i += 8) {
        std::string m = data.substr(i, 8);
        m.resize(m.find('\0') == std::string::npos ? 8 : m.find('\0'));
        out.push_back(m);
    }
    return out;
}

}  // namespace fwtest
