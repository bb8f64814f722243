// Messages between programs of the same user over a Unix socket. A message is a registered
// message name with two integers and an optional block of bytes; it travels as one plain frame
// (no pointers), its sizes checked on both sides. The listening side accepts only peers of its
// own user (SO_PEERCRED) and hands each message to the UI thread.
//
// Frame, little-endian: u32 magic "KVI1", u32 name length, u64 wParam, u64 lParam, u32 data
// length, then the name (UTF-8) and the data. A frame whose sizes exceed the limits, that ends
// early or that does not arrive within the read time-out is dropped whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"

namespace ipc {

inline constexpr std::uint32_t kFrameMagic = 0x3149564B;  // "KVI1"
inline constexpr std::size_t kFrameHeaderSize = 28;
inline constexpr std::size_t kMaxNameSize = 128;
inline constexpr std::size_t kMaxDataSize = 4096;
// A peer gets this long to deliver a whole frame after connecting.
inline constexpr DWORD kReadTimeoutMs = 1000;
// Frames taken from one connection (a program of ours sends one); the rest are dropped.
inline constexpr std::size_t kMaxFramesPerPeer = 64;
// Messages waiting for the UI thread at once; more are dropped until it catches up.
inline constexpr std::size_t kMaxQueuedMessages = 256;
// Of those, the messages of one sending process: a process that floods fills its own share and
// leaves the rest of the queue to the others.
inline constexpr std::size_t kMaxQueuedPerProcess = 64;
// Drops are counted and logged at most this often, so that a flood cannot fill the log.
inline constexpr DWORD kDropLogIntervalMs = 1000;
// Peers connected at once; a new one beyond this lets the longest-connected go, after taking
// whatever that one has sent whole.
inline constexpr std::size_t kMaxOpenPeers = 256;
// New connections taken between two reads of the connected peers.
inline constexpr std::size_t kAcceptsPerTurn = 64;

struct Message {
    std::string name;  // the registered message's name, such as the product name
    std::uint64_t wParam = 0;
    std::uint64_t lParam = 0;
    std::vector<std::uint8_t> data;
};

// The frame of a message; empty when the name or the data exceeds its limit or the name is empty.
std::vector<std::uint8_t> EncodeFrame(const Message& m);

// Reads frames from a stream. Feed it bytes as they come; it reports complete messages and
// stops for good at the first frame that breaks the rules.
class FrameReader {
public:
    enum class State { kNeedMore, kBroken };
    // Appends bytes and takes out every complete frame.
    State Feed(const std::uint8_t* bytes, std::size_t size, std::vector<Message>& out);
    bool Broken() const { return broken_; }
    // True when a frame has begun and not ended.
    bool Partial() const { return !buffer_.empty(); }

private:
    std::vector<std::uint8_t> buffer_;
    bool broken_ = false;
};

// Listens on a socket path. Messages from peers of the same user go to the handler, which runs
// on the UI thread (msg::PostToUiThread); frames of other users, broken or truncated frames and
// messages of names the handler does not take are dropped on the listening thread, before they
// take a place in the queue (counted, logged at most once every kDropLogIntervalMs). Every
// connected peer is read at the same time, each within kReadTimeoutMs of connecting, so a slow or
// idle peer delays nobody; the limits above bound what a flood of frames or connections can hold
// (what goes beyond them is dropped, with a log line). A peer that sends its frame and hangs up is
// served as it is taken, so a process connecting without pause does not keep it out.
class Server {
public:
    using Handler = std::function<void(const Message&)>;
    // Which messages the handler takes. Names compare as registered names do (ASCII case).
    struct Names {
        // The names handed on; empty: every name.
        std::vector<std::string> known;
        // Names whose message does the same however often it comes (come to the front): one of
        // each waits for the handler at a time, outside the queue's bounds, and another that
        // arrives meanwhile only updates its parameters. No flood can crowd such a message out.
        std::vector<std::string> coalesced;
    };
    Server();
    ~Server();  // Stop()
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds the path (an old socket file there is replaced: the caller holds the instance lock,
    // so no live program owns it) and starts listening. False when the socket cannot be made.
    bool Start(const std::filesystem::path& socketPath, Handler handler, Names names = {});
    // Stops listening and removes the socket file it made.
    void Stop();
    bool IsListening() const;
    const std::filesystem::path& Path() const { return path_; }

    // What the listening thread shares with the server (kept alive by the thread).
    struct State;

private:
    std::shared_ptr<State> state_;
    std::filesystem::path path_;
};

// Connects to the socket and sends one message. Retries connecting for up to retryMs (the other
// side may be starting). False when it could not be delivered.
bool Send(const std::filesystem::path& socketPath, const Message& m, DWORD retryMs = 1000);

// ---- messages with other programs of the same user ----
// A block of bytes of a kind (the desktop's copy-data message) travels as a message of this
// name: lParam the kind, data the bytes, wParam the sender (0).
inline constexpr const char* kCopyDataName = "WM_COPYDATA";
Message MakeCopyData(std::uint64_t kind, std::vector<std::uint8_t> bytes);

// A program that takes messages listens on a socket named after it in the runtime folder
// ("WorkTool", the audio companion's name). Empty when the name is empty, holds a '/', is "." or
// "..", or makes a path too long for a socket.
std::filesystem::path PeerPath(const std::filesystem::path& dir, const std::string& name);
// True when a socket of that path exists (a peer may be listening there).
bool PeerPresent(const std::filesystem::path& socketPath);

// Sends one message within timeoutMs in all: a peer that does not accept or does not read in
// that time gets nothing, and the caller never waits longer. No retry. False when not delivered.
bool SendWithin(const std::filesystem::path& socketPath, const Message& m, DWORD timeoutMs);

// Sends the message to every socket in dir but self, each within timeoutMs; the number of
// peers it reached.
int Broadcast(const std::filesystem::path& dir, const std::filesystem::path& self, const Message& m,
              DWORD timeoutMs);

// Sends messages to peers from a thread of its own, so the thread that asks (the UI thread)
// never waits for a peer: every call returns at once. Messages go out in the order they were
// posted, each within its time-out. A peer that let a send time out is passed over for
// kStalledPeerMs (its messages are dropped, logged), and at most kMaxPendingSends wait; a post
// beyond that is dropped with a log line.
class PeerSender {
public:
    static constexpr std::size_t kMaxPendingSends = 64;
    static constexpr DWORD kStalledPeerMs = 5000;

    PeerSender();
    ~PeerSender();  // lets what waits go out for a bounded time (Flush), then stops
    PeerSender(const PeerSender&) = delete;
    PeerSender& operator=(const PeerSender&) = delete;

    // SendWithin on the sender's thread.
    void Post(const std::filesystem::path& socketPath, Message m, DWORD timeoutMs);
    // Broadcast on the sender's thread (the folder is read when the message's turn comes).
    void PostBroadcast(const std::filesystem::path& dir, const std::filesystem::path& self,
                       Message m, DWORD timeoutMs);
    // Waits until everything posted so far has gone out or failed, at most maxMs; true when so.
    bool Flush(DWORD maxMs);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace ipc
