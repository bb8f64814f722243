// A message bus that is not one: a Unix socket that takes every connection and never says a word,
// as a hung bus daemon would. It counts the connections taken and holds them open until it goes.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackSockets.h"

namespace testenv {

class MuteBus {
public:
    explicit MuteBus(const std::filesystem::path& socketPath) : path_(socketPath) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, socketPath.c_str(), sizeof(addr.sun_path) - 1);
        listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            listen(listen_, 16) != 0) {
            return;
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~MuteBus() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        for (int fd : held_) {
            close(fd);
        }
        if (listen_ >= 0) {
            close(listen_);
            unlink(path_.c_str());
        }
    }
    MuteBus(const MuteBus&) = delete;
    MuteBus& operator=(const MuteBus&) = delete;

    bool Ready() const { return thread_.joinable(); }
    // The bus address a D-Bus client takes.
    std::string Address() const { return "unix:path=" + path_.string(); }
    // Connections taken so far.
    int Connections() const { return connections_.load(); }

private:
    void Run() {
        AcceptUntil(listen_, stop_, [this](int fd) {
            held_.push_back(fd);  // read by nobody, answered never
            ++connections_;
        });
    }

    std::filesystem::path path_;
    int listen_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::vector<int> held_;
    std::thread thread_;
};

}  // namespace testenv
