#include "platform/ipc/Ipc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/core/Debug.h"
#include "platform/core/Worker.h"
#include "platform/msg/Message.h"

namespace ipc {

namespace {

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}
void PutU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}
std::uint32_t GetU32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    return v;
}
std::uint64_t GetU64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    return v;
}

// Fills addr; false when the path does not fit a socket address.
// Socket time-outs follow the real clock, also while tests run the virtual one.
std::uint64_t NowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

bool MakeAddress(const std::filesystem::path& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    const std::string s = path.string();
    if (s.empty() || s.size() >= sizeof(addr.sun_path)) {
        return false;
    }
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeFrame(const Message& m) {
    std::vector<std::uint8_t> out;
    if (m.name.empty() || m.name.size() > kMaxNameSize || m.data.size() > kMaxDataSize) {
        return out;
    }
    out.reserve(kFrameHeaderSize + m.name.size() + m.data.size());
    PutU32(out, kFrameMagic);
    PutU32(out, static_cast<std::uint32_t>(m.name.size()));
    PutU64(out, m.wParam);
    PutU64(out, m.lParam);
    PutU32(out, static_cast<std::uint32_t>(m.data.size()));
    out.insert(out.end(), m.name.begin(), m.name.end());
    out.insert(out.end(), m.data.begin(), m.data.end());
    return out;
}

FrameReader::State FrameReader::Feed(const std::uint8_t* bytes, std::size_t size,
                                     std::vector<Message>& out) {
    if (broken_) {
        return State::kBroken;
    }
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    for (;;) {
        if (buffer_.size() < kFrameHeaderSize) {
            return State::kNeedMore;
        }
        const std::uint8_t* p = buffer_.data();
        const std::uint32_t nameSize = GetU32(p + 4);
        const std::uint32_t dataSize = GetU32(p + 24);
        // The sizes are checked before anything is reserved for them.
        if (GetU32(p) != kFrameMagic || nameSize == 0 || nameSize > kMaxNameSize ||
            dataSize > kMaxDataSize) {
            broken_ = true;
            buffer_.clear();
            return State::kBroken;
        }
        const std::size_t total = kFrameHeaderSize + nameSize + dataSize;
        if (buffer_.size() < total) {
            return State::kNeedMore;
        }
        Message m;
        m.wParam = GetU64(p + 8);
        m.lParam = GetU64(p + 16);
        m.name.assign(reinterpret_cast<const char*>(p + kFrameHeaderSize), nameSize);
        m.data.assign(p + kFrameHeaderSize + nameSize, p + total);
        out.push_back(std::move(m));
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(total));
    }
}

struct Server::State {
    int listenFd = -1;
    Handler handler;
    core::Worker worker{"ipc-server"};
    std::filesystem::path path;
    dev_t dev = 0;
    ino_t ino = 0;
};

namespace {

// Reads every frame of one peer; the frames are only handed on when the peer's stream ended
// cleanly, so a connection cut inside a frame delivers nothing of that frame.
void ServePeer(int fd, core::Event& stop, const Server::Handler& handler) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred) ||
        cred.uid != geteuid()) {
        core::DebugPrintf(L"ipc: a peer of user %d dropped\n", static_cast<int>(cred.uid));
        return;
    }
    FrameReader reader;
    std::vector<Message> messages;
    const std::uint64_t deadline = NowMs() + kReadTimeoutMs;
    core::Event* events[] = {&stop};
    std::uint8_t buf[1024];
    for (;;) {
        const std::uint64_t now = NowMs();
        if (now >= deadline) {
            core::DebugPrintf("ipc: a peer took too long; its frames are dropped\n");
            return;
        }
        const int w =
            core::WaitFdOrEvents(fd, POLLIN, events, 1, static_cast<DWORD>(deadline - now));
        if (w != core::kFdReady) {
            if (w == 0) {
                return;  // stopping
            }
            if (w == core::kWaitTimeout) {
                continue;
            }
            return;
        }
        const ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        if (reader.Feed(buf, static_cast<std::size_t>(n), messages) ==
            FrameReader::State::kBroken) {
            core::DebugPrintf("ipc: a broken frame was dropped\n");
            return;
        }
    }
    if (reader.Partial()) {
        core::DebugPrintf("ipc: a truncated frame was dropped\n");
    }
    for (Message& m : messages) {
        msg::PostToUiThread([handler, m = std::move(m)] { handler(m); });
    }
}

}  // namespace

Server::Server() = default;

Server::~Server() {
    Stop();
}

bool Server::Start(const std::filesystem::path& socketPath, Handler handler) {
    Stop();
    sockaddr_un addr{};
    if (!MakeAddress(socketPath, addr)) {
        core::DebugPrintf(L"ipc: the socket path is too long: %s\n", socketPath.string());
        return false;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    // A socket file left by a copy that died: only sockets are removed, nothing else.
    struct stat st {};
    if (lstat(addr.sun_path, &st) == 0 && S_ISSOCK(st.st_mode)) {
        unlink(addr.sun_path);
    }
    const mode_t old = umask(0077);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    umask(old);
    if (!bound || listen(fd, 8) != 0) {
        close(fd);
        return false;
    }
    auto state = std::make_shared<State>();
    state->listenFd = fd;
    state->handler = std::move(handler);
    state->path = socketPath;
    if (lstat(addr.sun_path, &st) == 0) {
        state->dev = st.st_dev;
        state->ino = st.st_ino;
    }
    std::shared_ptr<State> keep = state;
    state->worker.Start([keep](core::Event& stop) {
        core::Event* events[] = {&stop};
        for (;;) {
            const int w = core::WaitFdOrEvents(keep->listenFd, POLLIN, events, 1, INFINITE);
            if (w != core::kFdReady) {
                return;
            }
            const int peer = accept4(keep->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0) {
                continue;
            }
            ServePeer(peer, stop, keep->handler);
            close(peer);
        }
    });
    state_ = std::move(state);
    path_ = socketPath;
    return true;
}

void Server::Stop() {
    if (!state_) {
        return;
    }
    state_->worker.Stop(1000);
    // Our own socket file only: another copy may have replaced it meanwhile.
    struct stat st {};
    if (lstat(state_->path.c_str(), &st) == 0 && st.st_dev == state_->dev &&
        st.st_ino == state_->ino) {
        unlink(state_->path.c_str());
    }
    if (!state_->worker.IsRunning()) {
        close(state_->listenFd);
        state_->listenFd = -1;
    }
    state_.reset();
}

bool Server::IsListening() const {
    return state_ && state_->worker.IsRunning();
}

bool Send(const std::filesystem::path& socketPath, const Message& m, DWORD retryMs) {
    const std::vector<std::uint8_t> frame = EncodeFrame(m);
    sockaddr_un addr{};
    if (frame.empty() || !MakeAddress(socketPath, addr)) {
        return false;
    }
    const std::uint64_t deadline = NowMs() + retryMs;
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
            std::size_t sent = 0;
            while (sent < frame.size()) {
                const ssize_t n = send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    break;
                }
                sent += static_cast<std::size_t>(n);
            }
            close(fd);
            return sent == frame.size();
        }
        close(fd);
        if (NowMs() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

Message MakeCopyData(std::uint64_t kind, std::vector<std::uint8_t> bytes) {
    Message m;
    m.name = kCopyDataName;
    m.lParam = kind;
    m.data = std::move(bytes);
    return m;
}

std::filesystem::path PeerPath(const std::filesystem::path& dir, const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        return {};
    }
    std::filesystem::path p = dir / name;
    sockaddr_un addr{};
    return MakeAddress(p, addr) ? p : std::filesystem::path();
}

bool PeerPresent(const std::filesystem::path& socketPath) {
    struct stat st {};
    return !socketPath.empty() && lstat(socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool SendWithin(const std::filesystem::path& socketPath, const Message& m, DWORD timeoutMs) {
    const std::vector<std::uint8_t> frame = EncodeFrame(m);
    sockaddr_un addr{};
    if (frame.empty() || !MakeAddress(socketPath, addr)) {
        return false;
    }
    const std::uint64_t deadline = NowMs() + timeoutMs;
    // Waits until the socket is ready for events or the deadline passed.
    auto ready = [deadline](int fd, short events) {
        for (;;) {
            const std::uint64_t now = NowMs();
            if (now >= deadline) {
                return false;
            }
            pollfd p{fd, events, 0};
            const int r = poll(&p, 1, static_cast<int>(deadline - now));
            if (r > 0) {
                return (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0 ||
                       (p.revents & events) != 0;
            }
            if (r < 0 && errno != EINTR) {
                return false;
            }
        }
    };
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    bool ok = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
        ok = true;
    } else if (errno == EAGAIN || errno == EINPROGRESS) {
        // A full backlog: the peer is not accepting; wait for room until the deadline.
        for (;;) {
            if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 ||
                errno == EISCONN) {
                ok = true;
                break;
            }
            if ((errno != EAGAIN && errno != EINPROGRESS && errno != EALREADY) ||
                NowMs() >= deadline) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::size_t sent = 0;
    while (ok && sent < frame.size()) {
        const ssize_t n =
            send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            ok = ready(fd, POLLOUT);
        } else {
            ok = false;
        }
    }
    close(fd);
    return ok && sent == frame.size();
}

int Broadcast(const std::filesystem::path& dir, const std::filesystem::path& self, const Message& m,
              DWORD timeoutMs) {
    std::error_code ec;
    std::vector<std::filesystem::path> peers;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path() != self && PeerPresent(entry.path())) {
            peers.push_back(entry.path());
        }
    }
    int reached = 0;
    for (const auto& p : peers) {
        reached += SendWithin(p, m, timeoutMs) ? 1 : 0;
    }
    return reached;
}

}  // namespace ipc
