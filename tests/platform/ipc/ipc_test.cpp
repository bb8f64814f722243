// Frames, the listening socket and the single-instance lock: what a peer sends arrives on the UI
// thread whole; broken, truncated, oversize frames and peers of other users change nothing.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/core/Debug.h"
#include "platform/ipc/Ipc.h"
#include "platform/ipc/SingleInstance.h"
#include "platform/msg/Message.h"
#include "tests/support/ConnectFlood.h"
#include "tests/support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

ipc::Message Bring() {
    ipc::Message m;
    m.name = "VANTREL Keyboards RQ";
    m.wParam = 0;
    m.lParam = 1;
    return m;
}

// Pumps the UI thread until pred holds or about two seconds passed.
template <typename Pred>
bool PumpUntil(Pred pred) {
    for (int i = 0; i < 200 && !pred(); ++i) {
        msg::PumpMessagesFor(10);
    }
    return pred();
}

// The process's resident memory in kB.
long ResidentKb() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Pumps for a while so that anything a peer might have caused is delivered.
void Settle() {
    for (int i = 0; i < 30; ++i) {
        msg::PumpMessagesFor(10);
    }
}

// Writes raw bytes to the socket, as a misbehaving peer would, and closes. False when it could not
// connect, or (with checkSend) when not every byte went out.
bool SendRaw(const fs::path& path, const std::vector<std::uint8_t>& bytes, bool checkSend = true) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return false;
    }
    const bool ok =
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return ok || !checkSend;
}

TEST(IpcFrame, RoundTripsSeveralFramesFedInPieces) {
    ipc::Message a = Bring();
    ipc::Message b;
    b.name = "{4695579F-999A-41d4-9FAF-EFFCE93EBF17}";
    b.wParam = 1;
    b.lParam = 0xFFFFFFFFFFFFFFFFull;
    b.data = {1, 2, 3};
    std::vector<std::uint8_t> stream = ipc::EncodeFrame(a);
    const std::vector<std::uint8_t> second = ipc::EncodeFrame(b);
    stream.insert(stream.end(), second.begin(), second.end());

    ipc::FrameReader reader;
    std::vector<ipc::Message> out;
    for (std::uint8_t byte : stream) {
        ASSERT_EQ(reader.Feed(&byte, 1, out), ipc::FrameReader::State::kNeedMore);
    }
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].name, a.name);
    EXPECT_EQ(out[0].lParam, 1u);
    EXPECT_EQ(out[1].name, b.name);
    EXPECT_EQ(out[1].lParam, b.lParam);
    EXPECT_EQ(out[1].data, b.data);
    EXPECT_FALSE(reader.Partial());
}

TEST(IpcFrame, RefusesFramesBeyondTheLimits) {
    ipc::Message m = Bring();
    m.name.assign(ipc::kMaxNameSize + 1, 'x');
    EXPECT_TRUE(ipc::EncodeFrame(m).empty());
    m = Bring();
    m.data.assign(ipc::kMaxDataSize + 1, 0);
    EXPECT_TRUE(ipc::EncodeFrame(m).empty());
    m.name.clear();
    m.data.clear();
    EXPECT_TRUE(ipc::EncodeFrame(m).empty());

    // Headers that lie: each breaks the reader before anything is reserved for the sizes.
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"magic", 0, 0x12345678},
        {"empty name", 4, 0},
        {"name too long", 4, static_cast<std::uint32_t>(ipc::kMaxNameSize + 1)},
        {"data too long", 24, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> frame = ipc::EncodeFrame(Bring());
        std::memcpy(frame.data() + c.offset, &c.value, 4);
        ipc::FrameReader reader;
        std::vector<ipc::Message> out;
        EXPECT_EQ(reader.Feed(frame.data(), frame.size(), out), ipc::FrameReader::State::kBroken)
            << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
        // A broken stream stays broken: a good frame after it is not taken either.
        const std::vector<std::uint8_t> good = ipc::EncodeFrame(Bring());
        EXPECT_EQ(reader.Feed(good.data(), good.size(), out), ipc::FrameReader::State::kBroken);
        EXPECT_TRUE(out.empty());
    }
}

class IpcServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        msg::SetUiThread();
        dir_ = xdg_.Root() / "sock";
        fs::create_directories(dir_);
        path_ = dir_ / "test.sock";
        ASSERT_TRUE(server_.Start(path_, [this](const ipc::Message& m) {
            EXPECT_TRUE(msg::IsUiThread());
            got_.push_back(m);
        }));
    }
    void TearDown() override {
        server_.Stop();
        msg::PumpMessages();
    }
    testenv::TempXdg xdg_;
    fs::path dir_;
    fs::path path_;
    ipc::Server server_;
    std::vector<ipc::Message> got_;
};

TEST_F(IpcServerTest, AMessageOfTheSameUserArrivesOnTheUiThread) {
    ASSERT_TRUE(ipc::Send(path_, Bring()));
    ASSERT_TRUE(PumpUntil([&] { return !got_.empty(); }));
    EXPECT_EQ(got_[0].name, "VANTREL Keyboards RQ");
    EXPECT_EQ(got_[0].wParam, 0u);
    EXPECT_EQ(got_[0].lParam, 1u);
    // The socket is the user's alone.
    struct stat st {};
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(IpcServerTest, TruncatedBrokenAndOversizeFramesChangeNothing) {
    std::vector<std::uint8_t> frame = ipc::EncodeFrame(Bring());
    std::vector<std::uint8_t> truncated(frame.begin(), frame.end() - 3);
    ASSERT_TRUE(SendRaw(path_, truncated));
    std::vector<std::uint8_t> oversize = frame;
    const std::uint32_t big = 1u << 30;
    std::memcpy(oversize.data() + 24, &big, 4);
    ASSERT_TRUE(SendRaw(path_, oversize));
    ASSERT_TRUE(SendRaw(path_, std::vector<std::uint8_t>(64, 0xAB)));
    // A frame that is fine but followed by garbage: the whole connection is dropped.
    std::vector<std::uint8_t> goodThenJunk = frame;
    goodThenJunk.push_back(0x01);
    goodThenJunk.resize(goodThenJunk.size() + ipc::kFrameHeaderSize, 0xEE);
    ASSERT_TRUE(SendRaw(path_, goodThenJunk));
    Settle();
    EXPECT_TRUE(got_.empty());

    // The server still serves the next honest peer.
    ASSERT_TRUE(ipc::Send(path_, Bring()));
    ASSERT_TRUE(PumpUntil([&] { return !got_.empty(); }));
    EXPECT_EQ(got_.size(), 1u);
}

TEST_F(IpcServerTest, APeerThatNeverFinishesIsCutAfterTheTimeOut) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof(addr.sun_path) - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    const std::vector<std::uint8_t> frame = ipc::EncodeFrame(Bring());
    ASSERT_EQ(send(fd, frame.data(), 10, MSG_NOSIGNAL), 10);
    // The stalled peer holds the line; the honest one behind it still gets through.
    ASSERT_TRUE(ipc::Send(path_, Bring(), 3000));
    ASSERT_TRUE(PumpUntil([&] { return !got_.empty(); }));
    close(fd);
    EXPECT_EQ(got_.size(), 1u);
}

// One connection that floods small frames: only so many are taken, the UI thread's queue stays
// small and the server goes on serving.
TEST_F(IpcServerTest, AFloodOfFramesInOneConnectionIsCutAtItsBound) {
    const std::vector<std::uint8_t> frame = ipc::EncodeFrame(Bring());
    std::vector<std::uint8_t> flood;
    flood.reserve(frame.size() * 270000);
    for (int i = 0; i < 270000; ++i) {
        flood.insert(flood.end(), frame.begin(), frame.end());
    }
    const long before = ResidentKb();
    SendRaw(path_, flood);  // the server may hang up on it before it is all sent
    flood = {};
    Settle();
    msg::PumpMessages();
    EXPECT_LE(got_.size(), ipc::kMaxFramesPerPeer);
    EXPECT_GE(got_.size(), 1u);
    EXPECT_LT(ResidentKb() - before, 8 * 1024) << "kB more after the flood";
    got_.clear();
    ASSERT_TRUE(ipc::Send(path_, Bring()));
    ASSERT_TRUE(PumpUntil([&] { return !got_.empty(); }));
}

// A thousand peers that connect and send nothing (or a frame's first bytes and then nothing):
// an honest frame still arrives at once.
TEST_F(IpcServerTest, AnHonestFrameArrivesBesideAThousandIdleOrSlowPeers) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof(addr.sun_path) - 1);
    const std::vector<std::uint8_t> frame = ipc::EncodeFrame(Bring());
    std::vector<int> idle;
    for (int i = 0; i < 1000; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0) << i;
        if (i % 2 == 1) {
            ASSERT_EQ(send(fd, frame.data(), 5, MSG_NOSIGNAL), 5);  // slow: a frame begun
        }
        idle.push_back(fd);
    }
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(ipc::Send(path_, Bring(), 3000));
    ASSERT_TRUE(PumpUntil([&] { return !got_.empty(); }));
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_LT(took, std::chrono::milliseconds(250))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_EQ(got_.size(), 1u);
    for (int fd : idle) {
        close(fd);
    }
}

// Another process of the user connects without pause (hanging up at once, or holding its
// connections idle or with a frame begun) while a peer sends 50 one-frame queries, one after the
// other: nearly all of them are answered. How fast each one is, bench_ipc measures; here each
// only has to arrive within a bound that holds on a loaded machine.
TEST_F(IpcServerTest, APeerIsServedWhileAnotherProcessConnectsWithoutPause) {
    using Kind = testenv::ConnectFlood::Kind;
    const struct {
        const char* what;
        Kind kind;
    } floods[] = {
        {"hanging up", Kind::kHangUp},
        {"holding idle connections", Kind::kHoldIdle},
        {"holding begun frames", Kind::kHoldBegun},
    };
    constexpr int kQueries = 50;
    constexpr auto kBound = std::chrono::seconds(2);
    for (const auto& flood : floods) {
        testenv::ConnectFlood flooder(path_, flood.kind);
        ASSERT_TRUE(flooder.Started()) << flood.what;
        got_.clear();
        int answered = 0;
        long worstMs = 0;
        for (int i = 0; i < kQueries; ++i) {
            ipc::Message query;
            query.name = "{4695579F-999A-41d4-9FAF-EFFCE93EBF18}";
            query.lParam = static_cast<std::uint64_t>(i);
            const auto began = std::chrono::steady_clock::now();
            if (!ipc::Send(path_, query, 3000)) {
                continue;
            }
            auto arrived = [&] {
                return std::any_of(got_.begin(), got_.end(),
                                   [&](const ipc::Message& m) { return m.lParam == query.lParam; });
            };
            while (!arrived() && std::chrono::steady_clock::now() - began < kBound) {
                msg::PumpMessagesFor(5);
            }
            if (arrived()) {
                ++answered;
                worstMs =
                    std::max<long>(worstMs, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - began)
                                                .count());
            }
        }
        EXPECT_GE(answered, 45) << flood.what << ": " << answered << " of " << kQueries
                                << " answered, the slowest in " << worstMs << " ms";
    }
}

// Four other processes of the user at once: one connects and hangs up without pause, one holds
// its connections, and two send bursts of frames, of names nobody takes and of a name that is
// taken. Meanwhile a second start asks ten times to come to the front and a peer sends 50
// queries: every request to come to the front arrives, nearly all queries are answered, and
// what is dropped costs the log a line a second at most.
TEST_F(IpcServerTest, KnownMessagesGetThroughAFloodOfFramesAndItsDropsAreLoggedSparingly) {
    using Kind = testenv::ConnectFlood::Kind;
    const std::string query = "{4695579F-999A-41d4-9FAF-EFFCE93EBF18}";
    server_.Stop();
    msg::PumpMessages();
    ipc::Server::Names names;
    names.known = {query, "Game_Start"};
    names.coalesced = {Bring().name};
    std::vector<ipc::Message> got;
    long floodFramesTaken = 0;
    ASSERT_TRUE(server_.Start(
        path_,
        [&](const ipc::Message& m) {
            if (m.name == "Game_Start") {
                ++floodFramesTaken;
            } else {
                got.push_back(m);
            }
        },
        names));
    std::atomic<int> lines{0};
    std::atomic<int> dropLines{0};
    std::atomic<int> unknownLines{0};
    const int sink = core::AddDebugSink([&](const std::string& s) {
        ++lines;
        if (s.find("ipc: dropped:") != std::string::npos) {
            ++dropLines;
        }
        if (s.find("messages of unknown names") != std::string::npos) {
            ++unknownLines;
        }
    });

    auto burst = [](const std::string& prefix, bool numbered) {
        std::vector<unsigned char> bytes;
        for (int i = 0; i < 64; ++i) {
            ipc::Message m;
            m.name = numbered ? prefix + std::to_string(i) : prefix;
            m.lParam = 1;
            const std::vector<std::uint8_t> f = ipc::EncodeFrame(m);
            bytes.insert(bytes.end(), f.begin(), f.end());
        }
        return bytes;
    };
    const auto began = std::chrono::steady_clock::now();
    {
        testenv::ConnectFlood churn(path_, Kind::kHangUp);
        testenv::ConnectFlood hold(path_, Kind::kHoldIdle);
        testenv::ConnectFlood unknown(path_, Kind::kFrames, burst("Flood_", true));
        testenv::ConnectFlood known(path_, Kind::kFrames, burst("Game_Start", false));
        ASSERT_TRUE(churn.Started() && hold.Started() && unknown.Started() && known.Started());

        constexpr auto kBound = std::chrono::seconds(3);
        auto waitFor = [&](auto arrived) {
            const auto sent = std::chrono::steady_clock::now();
            while (!arrived() && std::chrono::steady_clock::now() - sent < kBound) {
                msg::PumpMessagesFor(5);
            }
            return arrived();
        };
        int broughtToFront = 0;
        for (int i = 0; i < 10; ++i) {
            got.clear();
            ipc::Message bring = Bring();
            bring.wParam = static_cast<std::uint64_t>(i);
            ASSERT_TRUE(ipc::Send(path_, bring, 3000)) << i;
            broughtToFront += waitFor([&] {
                return std::any_of(got.begin(), got.end(), [&](const ipc::Message& m) {
                    return m.name == bring.name && m.wParam == bring.wParam;
                });
            });
        }
        EXPECT_EQ(broughtToFront, 10);

        constexpr int kQueries = 50;
        int answered = 0;
        for (int i = 0; i < kQueries; ++i) {
            ipc::Message m;
            m.name = query;
            m.lParam = static_cast<std::uint64_t>(i);
            if (!ipc::Send(path_, m, 3000)) {
                continue;
            }
            answered += waitFor([&] {
                return std::any_of(got.begin(), got.end(),
                                   [&](const ipc::Message& g) { return g.lParam == m.lParam; });
            });
        }
        EXPECT_GE(answered, 45) << answered << " of " << kQueries << " queries answered";
        RecordProperty("queries_answered", answered);
        EXPECT_GT(floodFramesTaken, 0) << "the known name's flood was not served at all";
    }
    const long seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began)
            .count();
    Settle();
    server_.Stop();
    msg::PumpMessages();
    core::RemoveDebugSink(sink);
    EXPECT_GE(unknownLines.load(), 1) << "the unknown names were not counted";
    // A line a second at most (the first at once, the last when the server stops); nothing else.
    EXPECT_LE(dropLines.load(), seconds + 3) << "in " << seconds << " s";
    EXPECT_EQ(lines.load(), dropLines.load());
    RecordProperty("flood_seconds", static_cast<int>(seconds));
    RecordProperty("drop_lines", dropLines.load());
}

TEST_F(IpcServerTest, APeerOfAnotherUserIsDropped) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to start a peer as another user";
    }
    // Let the other user reach the socket at all, so only the credential check stops it.
    chmod(xdg_.Root().c_str(), 0755);
    chmod(dir_.c_str(), 0755);
    chmod(path_.c_str(), 0777);
    const std::vector<std::uint8_t> frame = ipc::EncodeFrame(Bring());
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(3);
        }
        // The server may drop this peer before its bytes are out: only the connection counts.
        _exit(SendRaw(path_, frame, false) ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user could not connect";
    Settle();
    EXPECT_TRUE(got_.empty());
}

TEST(SingleInstance, SecondCopySendsToTheFirstAndACrashedCopysSocketIsReplaced) {
    testenv::TempXdg xdg;
    msg::SetUiThread();
    const fs::path dir = xdg.Root() / "run";
    fs::create_directories(dir);

    // A socket file left behind by a copy that died (bound, never removed).
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, (dir / "korvane.sock").c_str(), sizeof(addr.sun_path) - 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        close(fd);
    }
    ASSERT_TRUE(fs::exists(dir / "korvane.sock"));

    std::vector<ipc::Message> got;
    ipc::SingleInstance first(dir);
    ASSERT_EQ(first.Acquire(), ipc::SingleInstance::Role::kFirst);
    ASSERT_TRUE(first.Listen([&](const ipc::Message& m) { got.push_back(m); }));

    ipc::SingleInstance second(dir);
    ASSERT_EQ(second.Acquire(), ipc::SingleInstance::Role::kSecond);
    EXPECT_FALSE(second.Listen([](const ipc::Message&) {}));
    ASSERT_TRUE(second.SendToRunning(Bring()));
    ASSERT_TRUE(PumpUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got[0].lParam, 1u);
}

TEST(SingleInstance, TheLockIsFreeAgainWhenTheFirstCopyEnds) {
    testenv::TempXdg xdg;
    const fs::path dir = xdg.Root() / "run";
    fs::create_directories(dir);
    {
        ipc::SingleInstance first(dir);
        ASSERT_EQ(first.Acquire(), ipc::SingleInstance::Role::kFirst);
        ASSERT_TRUE(first.Listen([](const ipc::Message&) {}));
    }
    EXPECT_FALSE(fs::exists(dir / "korvane.sock"));
    ipc::SingleInstance next(dir);
    EXPECT_EQ(next.Acquire(), ipc::SingleInstance::Role::kFirst);
}

TEST(SingleInstance, NoLockPossibleRunsUnprotected) {
    testenv::TempXdg xdg;
    ipc::SingleInstance lone(xdg.Root() / "no" / "such" / "folder");
    EXPECT_EQ(lone.Acquire(), ipc::SingleInstance::Role::kUnprotected);
    EXPECT_FALSE(lone.Listen([](const ipc::Message&) {}));
}

}  // namespace
