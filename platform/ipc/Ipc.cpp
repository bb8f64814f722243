#include "platform/ipc/Ipc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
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

namespace {

// ASCII lower case: registered names compare without regard to it.
std::string Folded(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// What the listening side drops, by kind.
enum Drop {
    kDropOtherUser,
    kDropBroken,
    kDropTruncated,
    kDropSlow,
    kDropBeyondPeerBound,
    kDropPeersLetGo,
    kDropUnfinished,
    kDropUnknownName,
    kDropQueueFull,
    kDropKinds
};
constexpr const char* kDropWhat[kDropKinds] = {
    "peers of other users",
    "broken frames",
    "truncated frames",
    "peers too slow to send a frame",
    "frames beyond a connection's bound",
    "peers let go for newer ones",
    "frames unfinished when let go",
    "messages of unknown names",
    "messages beyond the queue's room",
};

// Counts drops and writes them as one line at most once an interval: a flood of bad frames
// costs a line a second, not a line a frame.
class DropLog {
public:
    void Add(Drop what, std::size_t n = 1) { counts_[what] += n; }
    void OtherUser(uid_t uid) {
        Add(kDropOtherUser);
        lastUid_ = uid;
    }
    // Writes what was counted when the last line is old enough (or now). The milliseconds until a
    // line may go out while counts wait; -1 when none wait.
    int Flush(std::uint64_t now, bool force = false) {
        const bool any = std::any_of(std::begin(counts_), std::end(counts_),
                                     [](std::size_t n) { return n != 0; });
        if (!any) {
            return -1;
        }
        if (!force && written_ && now - lastMs_ < kDropLogIntervalMs) {
            return static_cast<int>(kDropLogIntervalMs - (now - lastMs_));
        }
        std::string line = "ipc: dropped:";
        const char* sep = " ";
        for (int i = 0; i < kDropKinds; ++i) {
            if (counts_[i] != 0) {
                line += sep;
                line += kDropWhat[i];
                line += ' ';
                line += std::to_string(counts_[i]);
                if (i == kDropOtherUser) {
                    line += " (the last of user " + std::to_string(lastUid_) + ")";
                }
                sep = ", ";
            }
            counts_[i] = 0;
        }
        line += '\n';
        if (core::DebugEnabled()) {
            core::OutputDebugString(line);
        }
        written_ = true;
        lastMs_ = now;
        return -1;
    }

private:
    std::size_t counts_[kDropKinds] = {};
    uid_t lastUid_ = 0;
    bool written_ = false;
    std::uint64_t lastMs_ = 0;
};

// The messages that wait for the UI thread, shared with the tasks posted there.
struct Waiting {
    std::mutex mutex;
    std::size_t total = 0;
    std::map<pid_t, std::size_t> perProcess;
    // By folded name: the coalescing message that waits, if one does.
    std::map<std::string, std::optional<Message>> coalesced;
};

}  // namespace

struct Server::State {
    int listenFd = -1;
    Handler handler;
    core::Worker worker{"ipc-server"};
    std::filesystem::path path;
    dev_t dev = 0;
    ino_t ino = 0;
    std::set<std::string> known;      // folded names; empty: every name
    std::set<std::string> coalesced;  // folded names
    std::shared_ptr<Waiting> waiting = std::make_shared<Waiting>();
    DropLog drops;  // the listening thread's alone
};

namespace {

// One connected peer: its frames are read as they come, beside every other peer's.
struct PeerConnection {
    int fd = -1;
    pid_t pid = 0;  // the process that connected, for its share of the queue
    std::uint64_t deadline = 0;
    FrameReader reader;
    std::vector<Message> messages;
};

// True when the peer runs as our user; its process in pid.
bool SameUser(int fd, Server::State& state, pid_t& pid) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred) ||
        cred.uid != geteuid()) {
        state.drops.OtherUser(cred.uid);
        return false;
    }
    pid = cred.pid;
    return true;
}

// Hands a coalescing message on: it joins the one of its name that waits, or waits itself.
void HandOnCoalesced(Server::State& state, const std::string& key, Message m) {
    const std::shared_ptr<Waiting> waiting = state.waiting;
    {
        std::lock_guard<std::mutex> lock(waiting->mutex);
        std::optional<Message>& slot = waiting->coalesced[key];
        const bool posted = slot.has_value();
        slot = std::move(m);
        if (posted) {
            return;
        }
    }
    const Server::Handler handler = state.handler;
    const bool posted = msg::PostToUiThread([handler, waiting, key] {
        std::optional<Message> taken;
        {
            std::lock_guard<std::mutex> lock(waiting->mutex);
            taken.swap(waiting->coalesced[key]);
        }
        if (taken) {
            handler(*taken);
        }
    });
    if (!posted) {
        std::lock_guard<std::mutex> lock(waiting->mutex);
        waiting->coalesced[key].reset();
    }
}

// Hands a peer's messages to the UI thread: names the handler does not take are dropped here,
// the others as long as the queue, and the sending process's share of it, have room.
void HandOn(Server::State& state, pid_t pid, std::vector<Message>& messages) {
    const std::shared_ptr<Waiting> waiting = state.waiting;
    for (Message& m : messages) {
        std::string key = Folded(m.name);
        if (state.coalesced.count(key) != 0) {
            HandOnCoalesced(state, key, std::move(m));
            continue;
        }
        if (!state.known.empty() && state.known.count(key) == 0) {
            state.drops.Add(kDropUnknownName);
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(waiting->mutex);
            std::size_t& mine = waiting->perProcess[pid];
            if (waiting->total >= kMaxQueuedMessages || mine >= kMaxQueuedPerProcess) {
                if (mine == 0) {
                    waiting->perProcess.erase(pid);
                }
                state.drops.Add(kDropQueueFull);
                continue;
            }
            ++waiting->total;
            ++mine;
        }
        auto leave = [waiting, pid] {
            std::lock_guard<std::mutex> lock(waiting->mutex);
            --waiting->total;
            auto it = waiting->perProcess.find(pid);
            if (it != waiting->perProcess.end() && --it->second == 0) {
                waiting->perProcess.erase(it);
            }
        };
        const Server::Handler& handler = state.handler;
        if (!msg::PostToUiThread([handler, leave, m = std::move(m)] {
                leave();
                handler(m);
            })) {
            leave();
        }
    }
    messages.clear();
}

// Reads what a peer has sent. False when the peer is done with (ended, broke the rules, or sent
// as many frames as one connection may): its messages have been handed on or dropped.
bool ReadPeer(PeerConnection& peer, Server::State& state) {
    std::uint8_t buf[1024];
    // A bounded amount per turn, so one fast sender cannot starve the others.
    for (int turn = 0; turn < 16; ++turn) {
        const ssize_t n = recv(peer.fd, buf, sizeof(buf), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        }
        if (n <= 0) {
            // The stream ended: what it carried whole is handed on, a cut frame is not.
            if (n == 0 && peer.reader.Partial()) {
                state.drops.Add(kDropTruncated);
            }
            if (n == 0) {
                HandOn(state, peer.pid, peer.messages);
            }
            return false;
        }
        if (peer.reader.Feed(buf, static_cast<std::size_t>(n), peer.messages) ==
            FrameReader::State::kBroken) {
            state.drops.Add(kDropBroken);
            return false;
        }
        if (peer.messages.size() > kMaxFramesPerPeer) {
            // A program of ours sends one message a connection; this is a flood.
            state.drops.Add(kDropBeyondPeerBound, peer.messages.size() - kMaxFramesPerPeer);
            peer.messages.resize(kMaxFramesPerPeer);
            HandOn(state, peer.pid, peer.messages);
            return false;
        }
    }
    return true;
}

// Reads a peer that must make room for a newer one: whatever it has sent in full is handed on,
// as if it had hung up; only a frame it has not finished is lost.
void ReadBeforeClosing(PeerConnection& peer, Server::State& state) {
    if (ReadPeer(peer, state)) {
        if (peer.reader.Partial()) {
            state.drops.Add(kDropUnfinished);
        }
        HandOn(state, peer.pid, peer.messages);
    }
    close(peer.fd);
}

void ServeAll(const std::shared_ptr<Server::State>& state, core::Event& stop) {
    // Oldest first: the front makes room when a new peer needs it.
    std::deque<PeerConnection> peers;
    std::vector<pollfd> fds;
    auto closeAll = [&peers, &state] {
        for (PeerConnection& p : peers) {
            close(p.fd);
        }
        peers.clear();
        state->drops.Flush(NowMs(), true);
    };
    for (;;) {
        fds.clear();
        fds.push_back({stop.Fd(), POLLIN, 0});
        fds.push_back({state->listenFd, POLLIN, 0});
        std::uint64_t next = UINT64_MAX;
        for (const PeerConnection& p : peers) {
            fds.push_back({p.fd, POLLIN, 0});
            next = std::min(next, p.deadline);
        }
        const std::uint64_t now = NowMs();
        int wait = next == UINT64_MAX ? -1 : static_cast<int>(next > now ? next - now : 0);
        // Drops counted since the last line are written once the interval is over.
        const int noteIn = state->drops.Flush(now);
        if (noteIn >= 0 && (wait < 0 || noteIn < wait)) {
            wait = noteIn;
        }
        const int r = poll(fds.data(), fds.size(), wait);
        if (r < 0 && errno != EINTR) {
            closeAll();
            return;
        }
        if (stop.IsSet()) {
            closeAll();
            return;
        }
        // Established peers first (their poll slots follow the two fixed ones).
        std::deque<PeerConnection> kept;
        const std::uint64_t after = NowMs();
        for (std::size_t i = 0; i < peers.size(); ++i) {
            PeerConnection& p = peers[i];
            bool keep = true;
            if (r > 0 && (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                keep = ReadPeer(p, *state);
            }
            if (keep && after >= p.deadline) {
                state->drops.Add(kDropSlow);
                keep = false;
            }
            if (keep) {
                kept.push_back(std::move(p));
            } else {
                close(p.fd);
            }
        }
        peers = std::move(kept);
        if (r <= 0 || (fds[1].revents & POLLIN) == 0) {
            continue;
        }
        // A bounded number of new peers per turn: a process that connects without pause would
        // otherwise keep this loop accepting, and every peer taken would push an earlier one out
        // before anything it sent was read. Between turns the peers taken are read.
        for (std::size_t n = 0; n < kAcceptsPerTurn; ++n) {
            const int fd = accept4(state->listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                break;  // none waiting (or a peer gone before it was taken)
            }
            PeerConnection p;
            if (!SameUser(fd, *state, p.pid)) {
                close(fd);
                continue;
            }
            p.fd = fd;
            p.deadline = NowMs() + kReadTimeoutMs;
            // A peer that sent its frame and hung up before it was taken is served at once and
            // holds no place.
            if (!ReadPeer(p, *state)) {
                close(p.fd);
                continue;
            }
            if (peers.size() >= kMaxOpenPeers) {
                // The longest-open peer makes room: idle connections cannot lock others out.
                ReadBeforeClosing(peers.front(), *state);
                peers.pop_front();
                state->drops.Add(kDropPeersLetGo);
            }
            peers.push_back(std::move(p));
        }
    }
}

}  // namespace

Server::Server() = default;

Server::~Server() {
    Stop();
}

bool Server::Start(const std::filesystem::path& socketPath, Handler handler, Names names) {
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
    if (!bound || listen(fd, 128) != 0) {
        close(fd);
        return false;
    }
    auto state = std::make_shared<State>();
    state->listenFd = fd;
    state->handler = std::move(handler);
    state->path = socketPath;
    for (const std::string& n : names.known) {
        state->known.insert(Folded(n));
    }
    for (const std::string& n : names.coalesced) {
        state->coalesced.insert(Folded(n));
    }
    if (lstat(addr.sun_path, &st) == 0) {
        state->dev = st.st_dev;
        state->ino = st.st_ino;
    }
    std::shared_ptr<State> keep = state;
    state->worker.Start([keep](core::Event& stop) { ServeAll(keep, stop); });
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
