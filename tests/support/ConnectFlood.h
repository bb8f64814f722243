// A process of the same user that connects to a socket without pause, as a runaway or hostile
// program would: it either hangs up at once, holds its connections open sending nothing, holds
// them with a frame's first bytes sent, or sends a burst of whole frames on each and hangs up. It
// runs until the object goes (killed by its pid). Header only: benchmarks use it too, without the
// gtest support library.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

namespace testenv {

class ConnectFlood {
public:
    enum class Kind {
        kHangUp,     // connect and close at once
        kHoldIdle,   // connect and keep the connection, sending nothing
        kHoldBegun,  // connect, send a frame's first bytes and keep the connection
        kFrames,     // connect, send the given bytes (whole frames) and hang up
    };
    // Connections a holding flood keeps open at once (its oldest is closed for each new one):
    // more than the listening side lets stay.
    static constexpr int kHeld = 400;

    // frames: what a kFrames flood sends on each connection.
    ConnectFlood(const std::filesystem::path& socketPath, Kind kind,
                 std::vector<unsigned char> frames = {})
        : frames_(std::move(frames)) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, socketPath.c_str(), sizeof(addr.sun_path) - 1);
        int ready[2];
        if (pipe(ready) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            Run(addr, kind, ready[1], frames_);
        }
        close(ready[1]);
        if (pid_ > 0) {
            // Started once it has connected a few hundred times.
            pollfd p{ready[0], POLLIN, 0};
            char c = 0;
            started_ = poll(&p, 1, 20000) == 1 && read(ready[0], &c, 1) == 1;
        }
        close(ready[0]);
    }
    ~ConnectFlood() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    ConnectFlood(const ConnectFlood&) = delete;
    ConnectFlood& operator=(const ConnectFlood&) = delete;

    // True once the flooding process runs and has connected.
    bool Started() const { return started_; }

private:
    // In the child: system calls only (the parent has threads).
    [[noreturn]] static void Run(const sockaddr_un& addr, Kind kind, int readyFd,
                                 const std::vector<unsigned char>& frames) {
        static int held[kHeld];
        int count = 0;
        int next = 0;
        long connected = 0;
        const unsigned char begun[5] = {'K', 'V', 'I', '1', 4};
        for (;;) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) {
                if (count > 0) {
                    // Out of descriptors: let the oldest go.
                    close(held[(next - count + kHeld) % kHeld]);
                    --count;
                }
                continue;
            }
            if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
                close(fd);
                continue;
            }
            if (kind == Kind::kHangUp) {
                close(fd);
            } else if (kind == Kind::kFrames) {
                send(fd, frames.data(), frames.size(), MSG_NOSIGNAL);
                close(fd);
            } else {
                if (kind == Kind::kHoldBegun) {
                    send(fd, begun, sizeof(begun), MSG_NOSIGNAL | MSG_DONTWAIT);
                }
                if (count == kHeld) {
                    close(held[next]);
                } else {
                    ++count;
                }
                held[next] = fd;
                next = (next + 1) % kHeld;
            }
            if (++connected == 300) {
                const char c = 'r';
                if (write(readyFd, &c, 1) != 1) {
                    _exit(1);
                }
            }
        }
    }

    std::vector<unsigned char> frames_;
    pid_t pid_ = -1;
    bool started_ = false;
};

}  // namespace testenv
