// The main window and the user's other programs over sockets in the runtime folder: the
// production tool's model list, the audio companion's colour block and commands, the
// lighting-taken broadcast, and what peers may send in (requests, game events, blocks) through
// the program's own socket as the start-up listens on it; bad peers change nothing and never
// hold the UI thread.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>

#include "link/HookMessages.h"
#include "link/JsonFileUtil.h"
#include "pages/MusicWnd.h"
#include "platform/core/Paths.h"
#include "platform/ipc/Ipc.h"
#include "tests/mainwnd/MainWndFixture.h"
#include "tests/support/ThreadWaits.h"

namespace {

using namespace mainwndtest;

std::int32_t IntAt(const std::vector<std::uint8_t>& b, std::size_t i) {
    std::int32_t v = 0;
    std::memcpy(&v, b.data() + 4 * i, 4);
    return v;
}

// A program of the user listening on its socket in the runtime folder; it keeps what arrives.
class Peer {
public:
    explicit Peer(const std::string& name) : path(ipc::PeerPath(core::RuntimeDir(), name)) {
        EXPECT_TRUE(server.Start(path, [this](const ipc::Message& m) {
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back(m);
        }));
    }
    std::vector<ipc::Message> Received() {
        msg::PumpMessages();  // the server hands messages on through the UI thread
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }
    // Waits for n messages (at most a minute: as long as a loaded machine makes it).
    std::vector<ipc::Message> WaitFor(std::size_t n) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Received().size() < n && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Received();
    }
    std::filesystem::path path;
    ipc::Server server;
    std::mutex mutex;
    std::vector<ipc::Message> received;
};

class PeersTest : public MainWndTest {
protected:
    void SetUp() override {
        MainWndTest::SetUp();
        Open();
        // The program's own socket, listening as the start-up does.
        const HWND h = hwnd();
        ASSERT_TRUE(
            own_.Start(core::RuntimeDir() / "korvane.sock", [this, h](const ipc::Message& m) {
                CMainWnd::DeliverPeerMessage(h, m);
                ++delivered_;
            }));
    }
    void TearDown() override {
        own_.Stop();
        MainWndTest::TearDown();
    }
    // Another program sends to the window's socket; the test waits until it was handled: the
    // server handed it on (through the UI thread) and the window took what that posted.
    void FromPeer(const ipc::Message& m) {
        const int before = delivered_;
        ASSERT_TRUE(ipc::SendWithin(own_.Path(), m, 1500));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (delivered_ == before && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            msg::PumpMessages();
        }
        ASSERT_GT(delivered_, before) << "the window's socket did not hand the message on";
        msg::PumpMessages();
    }
    ipc::Server own_;
    int delivered_ = 0;  // messages the socket handed on (on the UI thread)
};

TEST_F(PeersTest, TheProductionToolGetsTheModelListWhenItAsks) {
    Peer tool("WorkTool");
    ipc::Message ask;
    ask.name = CDuiString(mainwnd::kWorkToolQueryName).ToUtf8();
    FromPeer(ask);
    const auto got = tool.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, ipc::kCopyDataName);
    EXPECT_EQ(got[0].lParam, 5u);
    ASSERT_EQ(got[0].data.size(), 1024u);
    const std::vector<std::uint8_t>& b = got[0].data;
    EXPECT_EQ((std::array<int, 5>{IntAt(b, 0), IntAt(b, 1), IntAt(b, 2), IntAt(b, 3), IntAt(b, 4)}),
              (std::array<int, 5>{2, 3, 0, 2, 24}));
    for (int i = 0; i < 24; ++i) {
        const DeviceModelRecord& m = g_DeviceModelTable[i];
        const auto at = static_cast<std::size_t>(5 + 3 * i);
        EXPECT_EQ((std::array<int, 3>{IntAt(b, at), IntAt(b, at + 1), IntAt(b, at + 2)}),
                  (std::array<int, 3>{m.VendorId, m.ProductId, m.Kind}))
            << i;
    }
    for (std::size_t i = 77; i < 256; ++i) {
        EXPECT_EQ(IntAt(b, i), 0) << i;
    }
}

TEST_F(PeersTest, TheAudioCompanionIsLookedUpForEverySendAndHearsTheEndOnce) {
    mainwnd::AudioStyleInfo style;
    style.nAudioStyle = 2;
    style.nStyleR2 = 0;
    style.nStyleG2 = 0;
    style.nStyleB2 = 9;
    wnd_->SendAudioLightData(style);  // no companion yet: nothing, no wait
    Peer peer(CMainWnd::kAudioPeerName);
    wnd_->SendAudioLightData(style);
    wnd_->SendAudioPeerCommand(7, 5);
    auto got = peer.WaitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].lParam, 10u);
    ASSERT_EQ(got[0].data.size(), 40u);
    EXPECT_EQ(
        (std::array<int, 3>{IntAt(got[0].data, 0), IntAt(got[0].data, 1), IntAt(got[0].data, 2)}),
        (std::array<int, 3>{0, 1, 9}));
    for (std::size_t i = 3; i < 10; ++i) {
        EXPECT_EQ(IntAt(got[0].data, i), 0);
    }
    EXPECT_EQ(got[1].name, CDuiString(mainwnd::kAudioPeerCommandName).ToUtf8());
    EXPECT_EQ((std::pair{got[1].wParam, got[1].lParam}),
              (std::pair<std::uint64_t, std::uint64_t>{7, 5}));

    wnd_->StopWorkerThreads();
    wnd_->StopWorkerThreads();  // the destroy sequence may run it again: the end is told once
    got = peer.WaitFor(5);
    ASSERT_EQ(got.size(), 5u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[static_cast<std::size_t>(2 + i)].wParam, (std::array{2u, 4u, 5u})[i]);
        EXPECT_EQ(got[static_cast<std::size_t>(2 + i)].lParam, 0u);
    }
}

TEST_F(PeersTest, TakingTheLightingIsBroadcastToEveryPeerButTheProgramItself) {
    Peer a("companion-a");
    Peer b("companion-b");
    const std::string taken = CDuiString(mainwnd::kLightControlTakenName).ToUtf8();
    CControlUI* button = pm()->FindControl(L"control_light_status");
    ASSERT_NE(button, nullptr);
    pm()->SendNotify(button, L"click");  // off
    pm()->SendNotify(button, L"click");  // on again
    for (Peer* p : {&a, &b}) {
        const auto got = p->WaitFor(2);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].name, taken);
        EXPECT_EQ((std::pair{got[0].wParam, got[0].lParam}),
                  (std::pair<std::uint64_t, std::uint64_t>{1, 0}));
        EXPECT_EQ((std::pair{got[1].wParam, got[1].lParam}),
                  (std::pair<std::uint64_t, std::uint64_t>{1, 1}));
    }
    EXPECT_TRUE(wnd_->IsLightingControlled());
}

TEST_F(PeersTest, OnlyTheRequestsOtherProgramsMaySendAreTaken) {
    ipc::Message m;
    m.name = CDuiString(mainwnd::kLightControlRequestName).ToUtf8();
    m.wParam = 2;  // not a request
    m.lParam = 0;
    FromPeer(m);
    EXPECT_TRUE(wnd_->IsLightingControlled());
    m.wParam = 1;
    FromPeer(m);
    EXPECT_FALSE(wnd_->IsLightingControlled());
    // Messages the program sends, never takes: no effect.
    for (const wchar_t* name : {mainwnd::kLightControlTakenName, mainwnd::kAudioPeerCommandName,
                                L"WM_HOOK_CONTROL", L"no such message"}) {
        ipc::Message other;
        other.name = CDuiString(name).ToUtf8();
        other.wParam = 1;
        other.lParam = 1;
        FromPeer(other);
    }
    EXPECT_FALSE(wnd_->IsLightingControlled());
}

TEST_F(PeersTest, BlocksAreCutToTheirBuffersAndEmptyOrUnknownOnesChangeNothing) {
    std::vector<std::uint8_t> big(4000, 0x01);  // more than the 500 samples
    FromPeer(ipc::MakeCopyData(1, big));
    EXPECT_EQ(wnd_->GetAudioSamples()[499], 0x01010101);
    std::vector<std::uint8_t> four(4, 0x02);
    FromPeer(ipc::MakeCopyData(1, four));  // shorter: the rest zero
    EXPECT_EQ(wnd_->GetAudioSamples()[0], 0x02020202);
    EXPECT_EQ(wnd_->GetAudioSamples()[1], 0);
    const auto samples = wnd_->GetAudioSamples();
    const auto values = wnd_->GetCopyValues();
    FromPeer(ipc::MakeCopyData(1, {}));
    FromPeer(ipc::MakeCopyData(2, {}));
    FromPeer(ipc::MakeCopyData(77, std::vector<std::uint8_t>(24, 9)));
    EXPECT_EQ(wnd_->GetAudioSamples(), samples);
    EXPECT_EQ(wnd_->GetCopyValues(), values);
    FromPeer(ipc::MakeCopyData(2, std::vector<std::uint8_t>(100, 3)));
    EXPECT_EQ(wnd_->GetCopyValues()[5], 0x03030303);
}

TEST_F(PeersTest, APeerThatNeverAcceptsDoesNotHoldTheWindow) {
    // A socket whose program never accepts: its backlog fills, and the send gives up.
    const std::filesystem::path path = ipc::PeerPath(core::RuntimeDir(), "WorkTool");
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(listen(fd, 0), 0);
    // Twenty model-list answers and twenty lighting broadcasts do not make the UI thread wait:
    // they go out from the sender's own thread, which gives up on the stalled peer.
    const std::optional<std::chrono::milliseconds> waited = threadwaits::WaitedFor([&] {
        for (int i = 0; i < 20; ++i) {
            wnd_->ReplyToWorkTool();
            wnd_->BroadcastLightControlTaken(i % 2);
        }
    });
    ASSERT_TRUE(waited.has_value()) << "no scheduler statistics (/proc/thread-self/schedstat)";
    // Nothing on a quiet machine (a moment for the sender's lock on a loaded one), far below the
    // 1.5 s a single stalled send on this thread would cost.
    EXPECT_LT(*waited, std::chrono::milliseconds(500)) << waited->count() << " ms waited";
    ipc::Message m;
    m.name = CDuiString(mainwnd::kLightControlRequestName).ToUtf8();
    m.wParam = 1;
    m.lParam = 0;
    FromPeer(m);
    EXPECT_FALSE(wnd_->IsLightingControlled());
    close(fd);
    unlink(path.c_str());
}

TEST_F(PeersTest, TheMusicStyleWindowsOkSendsSavesAndKeepsTheStyle) {
    Peer peer(CMainWnd::kAudioPeerName);
    msg::PostToUiThread([] {
        for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
            auto* music =
                dynamic_cast<pages::MusicWnd*>(CWindowWnd::FromHandle(pm->GetPaintWindow()));
            if (music == nullptr) {
                continue;
            }
            mainwnd::AudioStyleInfo style = music->GetAudioStyleInfo();
            style.nAudioStyle = 3;
            style.nStyleR3 = 7;
            style.nStyleG3 = 0;
            style.nStyleB3 = 2;
            music->SetAudioStyleInfo(style);
            UiDriver::Paint(music->GetHWND());
            EXPECT_TRUE(UiDriver::Click(music->GetHWND(), L"okbtn"));
        }
    });
    wnd_->ShowMusicWindow();
    const auto got = peer.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(
        (std::array<int, 3>{IntAt(got[0].data, 0), IntAt(got[0].data, 1), IntAt(got[0].data, 2)}),
        (std::array<int, 3>{7, 1, 2}));
    CJsonFileUtil::ReadState state{};
    const Json::Value root = CJsonFileUtil::ReadJsonFileAt(wnd_->GetAudioFilePath(), state);
    EXPECT_EQ(root["Device"]["AudioLightInfo"]["nAudioStyle"].asInt(), 3);
    EXPECT_EQ(root["Device"]["AudioLightInfo"]["nStyleR3"].asInt(), 7);
    EXPECT_EQ(wnd_->ReadAudioLightInfo().nStyleB3, 2);
}

}  // namespace
