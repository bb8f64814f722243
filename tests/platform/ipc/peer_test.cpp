// Peers addressed by name in a folder: which names make a socket path, a send that finds nobody
// or a peer that never accepts returns instead of waiting, and a broadcast reaches every
// listening socket of the folder but the sender's own and nothing that is not a socket.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>

#include "platform/ipc/Ipc.h"
#include "platform/msg/Message.h"
#include "tests/support/TestEnv.h"
#include "tests/support/ThreadWaits.h"

namespace {

namespace fs = std::filesystem;

TEST(PeerPath, NamesThatAreNotPlainFileNamesMakeNoPath) {
    const fs::path dir = "/run/user/1000/app";
    struct Case {
        std::string name;
        bool ok;
    };
    const Case cases[] = {
        {"WorkTool", true},
        {"VANTREL Keyboards RQAudioRecord", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../escape", false},
        {"a/b", false},
        {std::string(200, 'x'), false},
        {std::string("a\0b", 3), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!ipc::PeerPath(dir, c.name).empty(), c.ok) << c.name.size();
    }
    EXPECT_EQ(ipc::PeerPath(dir, "WorkTool"), dir / "WorkTool");
}

class PeerFolder : public ::testing::Test {
protected:
    void SetUp() override {
        msg::SetUiThread();
        dir_ = xdg_.Root() / "peers";
        fs::create_directories(dir_);
    }
    fs::path dir_;
    testenv::TempXdg xdg_;
};

TEST_F(PeerFolder, ASendFindsNobodyOrAPeerThatNeverAcceptsAndReturns) {
    EXPECT_FALSE(ipc::PeerPresent(dir_ / "nobody"));
    ipc::Message m;
    m.name = "hello";
    EXPECT_FALSE(ipc::SendWithin(dir_ / "nobody", m, 1500));
    // A socket whose program never accepts: the first connection waits in its backlog, the
    // later ones give up after the time-out.
    const fs::path path = dir_ / "deaf";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(listen(fd, 0), 0);
    EXPECT_TRUE(ipc::PeerPresent(path));
    int delivered = 0;
    for (int i = 0; i < 4; ++i) {
        delivered += ipc::SendWithin(path, m, 200) ? 1 : 0;
    }
    EXPECT_LT(delivered, 4);
    close(fd);
}

TEST_F(PeerFolder, ABroadcastReachesEveryListeningSocketButTheSendersOwn) {
    std::mutex mutex;
    std::vector<std::string> heard;
    auto listen = [&](const std::string& name) {
        auto server = std::make_unique<ipc::Server>();
        EXPECT_TRUE(server->Start(dir_ / name, [&, name](const ipc::Message& m) {
            std::lock_guard<std::mutex> lock(mutex);
            heard.push_back(name + ":" + m.name);
        }));
        return server;
    };
    auto self = listen("self.sock");
    auto a = listen("a");
    auto b = listen("b");
    std::ofstream(dir_ / "plain-file") << "not a socket";
    ipc::Message m;
    m.name = "taken";
    EXPECT_EQ(ipc::Broadcast(dir_, dir_ / "self.sock", m, 1500), 2);
    for (int i = 0; i < 200; ++i) {
        msg::PumpMessagesFor(10);
        std::lock_guard<std::mutex> lock(mutex);
        if (heard.size() >= 2) {
            break;
        }
    }
    msg::PumpMessagesFor(50);
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{"a:taken", "b:taken"}));
}

// The sender's own thread carries the sends: posting returns at once whatever the peer does,
// messages arrive in the order posted, a peer that stalls is passed over for a while instead of
// holding the others back, and a flush waits (boundedly) for what was posted.
TEST_F(PeerFolder, PostedSendsLeaveTheCallerAtOnceAndArriveInOrder) {
    std::mutex mutex;
    std::vector<std::string> heard;
    ipc::Server ear;
    ASSERT_TRUE(ear.Start(dir_ / "ear", [&](const ipc::Message& m) {
        std::lock_guard<std::mutex> lock(mutex);
        heard.push_back(m.name);
    }));
    const fs::path deaf = dir_ / "deaf";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, deaf.c_str(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(listen(fd, 0), 0);

    ipc::PeerSender sender;
    const auto began = std::chrono::steady_clock::now();
    // Posting does not make the caller wait (a loaded machine may keep it from running, which
    // is not waiting): the sender's thread meets the stalled peer.
    const std::optional<std::chrono::milliseconds> waited = threadwaits::WaitedFor([&] {
        for (int i = 0; i < 10; ++i) {
            ipc::Message m;
            m.name = "m" + std::to_string(i);
            sender.Post(deaf, m, 300);
            sender.Post(dir_ / "ear", m, 300);
        }
        ipc::Message all;
        all.name = "all";
        sender.PostBroadcast(dir_, dir_ / "ear", all, 300);
    });
    ASSERT_TRUE(waited.has_value()) << "no scheduler statistics (/proc/thread-self/schedstat)";
    EXPECT_LT(*waited, std::chrono::milliseconds(200)) << waited->count() << " ms waited";
    // The stalled peer costs one time-out, then its messages are dropped at once.
    EXPECT_TRUE(sender.Flush(5000));
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(3000));
    for (int i = 0; i < 200; ++i) {
        msg::PumpMessagesFor(10);
        std::lock_guard<std::mutex> lock(mutex);
        if (heard.size() >= 10) {
            break;
        }
    }
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) {
        expected.push_back("m" + std::to_string(i));
    }
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(heard, expected) << "in order; the broadcast passes the sender's own socket";
    close(fd);
}

TEST(CopyData, ABlockTravelsAsItsKindAndBytes) {
    const ipc::Message m = ipc::MakeCopyData(10, {1, 2, 3});
    EXPECT_EQ(m.name, ipc::kCopyDataName);
    EXPECT_EQ(m.lParam, 10u);
    EXPECT_EQ(m.wParam, 0u);
    const std::vector<std::uint8_t> frame = ipc::EncodeFrame(m);
    ipc::FrameReader reader;
    std::vector<ipc::Message> out;
    reader.Feed(frame.data(), frame.size(), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].data, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(out[0].lParam, 10u);
}

}  // namespace
