// One user action on the command channel against simulated devices that answer each command just
// inside its time-out: the action waits on a device for one command time-out in all, wired and
// through the receiver; what is left fails at once without being sent; commands outside an action
// keep their own time-outs; a slow device does not use up another device's time; the light-frame
// stream is no part of an action; and a handler that a nested message loop runs is an action of
// its own, while the time it takes is not the interrupted action's.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/CommandReport.h"
#include "link/HidCommandChannel.h"
#include "platform/hid/Hid.h"
#include "platform/msg/Message.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"
#include "tests/support/SlowDevice.h"

namespace {

using slowdev::Asked;
using slowdev::HeldFor;

std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

class ChannelActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = sim::SimBus::Create();
        hid::SetBackend(bus_);
        kb_ = sim::MakeSimKeyboard(126);
        mouse_ = sim::MakeSimMouse();
        ASSERT_TRUE(bus_->Plug(kb_.wired));
        ASSERT_TRUE(bus_->Plug(kb_.receiver));
        ASSERT_TRUE(bus_->Plug(mouse_.receiver));
    }
    void TearDown() override {
        for (CHidCommandChannel* ch : {&kbCh_, &msCh_}) {
            ch->m_bOpened = 0;
            ch->m_wiredHid.Close();
            ch->m_receiverHid.Close();
        }
        kb_.device->WaitIdle();
        kb_.receiver->Port().WaitIdle();
        mouse_.device->WaitIdle();
        mouse_.receiver->Port().WaitIdle();
        bus_->UnplugAll();
        hid::SetBackend(nullptr);
    }

    // Opens the device's command collection as the channel's interface of that mode; through a
    // receiver the link is asked (answered at once) so that commands pass its gate.
    void Open(CHidCommandChannel& ch, const std::shared_ptr<sim::SimDevice>& device,
              bool receiver) {
        const std::string path =
            bus_->PathOf(device, 1, sim::SimCommandHidDevice::kCommandCollection);
        ASSERT_FALSE(path.empty());
        CHidDevice& hid = receiver ? ch.m_receiverHid : ch.m_wiredHid;
        ASSERT_TRUE(hid.Open(Wide(path).c_str(), TRUE, TRUE, TRUE, FALSE));
        ch.m_bOpened = 1;
        ch.SetLinkMode(receiver ? 2 : 1);
        ASSERT_TRUE(ch.QueryLinkStatus());
        ch.SetTimeouts(slowdev::Timeouts());
    }
    // The keyboard, wired or behind its receiver, answering every command late: the receiver
    // answers its link queries late too.
    void OpenSlowKeyboard(bool receiver) {
        Open(kbCh_, receiver ? std::shared_ptr<sim::SimDevice>(kb_.receiver) : kb_.wired, receiver);
        kb_.device->SetLatencyMs(slowdev::kLatencyMs);
        kb_.receiver->Port().SetLatencyMs(slowdev::kLatencyMs);
        ClearLogs();
    }
    void ClearLogs() {
        kb_.device->ClearReceived();
        kb_.receiver->Port().ClearReceived();
        mouse_.device->ClearReceived();
    }
    // Each read asks for another block: one whose answer came too late for its action is still
    // owed, and a keyboard that may answer out of order could not tell it from the next read of
    // the same block, which would first have to wait for it.
    int Read(CHidCommandChannel& ch) {
        BYTE buf[8] = {};
        offset_ = (offset_ + 8) % 512;
        return ch.ReadConfig(buf, sizeof buf, offset_);
    }

    std::shared_ptr<sim::SimBus> bus_;
    sim::SimCommandPair kb_;
    sim::SimCommandPair mouse_;
    CHidCommandChannel kbCh_;
    CHidCommandChannel msCh_;
    int offset_ = 0;
};

// The keyboard answers each command within its time-out, so no command of it is ever taken as
// unanswered; yet one action on it waits for one time-out in all: the command that was answered,
// then one whose wait was cut to what was left, and every command after fails at once unsent.
// Outside an action each command still waits its own time-out and gets its answer.
TEST_F(ChannelActionTest, AnActionWaitsOnADeviceThatAnswersJustInTimeForOneTimeOutInAll) {
    for (const bool receiver : {false, true}) {
        SCOPED_TRACE(receiver ? "through the receiver" : "wired");
        OpenSlowKeyboard(receiver);
        std::vector<int> results;
        const auto held = HeldFor([&] {
            CHidCommandChannel::Operation action;
            for (int i = 0; i < 5; ++i) {
                results.push_back(Read(kbCh_));
            }
            results.push_back(kbCh_.BeginTransaction());
            results.push_back(kbCh_.EndTransaction(1));
            if (receiver) {  // wired, the link needs no question
                results.push_back(kbCh_.QueryLinkStatus() ? cmd::kResultOk : cmd::kResultNoReply);
            }
        });
        EXPECT_LT(held, slowdev::kHoldBound) << held.count() << " ms";
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(results[0], cmd::kResultOk) << "the first command was answered";
        for (std::size_t i = 1; i < results.size(); ++i) {
            EXPECT_NE(results[i], cmd::kResultOk) << i;
        }
        // The answered command and the one cut short reached the device; nothing after them.
        const sim::SimCommandPort& port =
            receiver ? kb_.receiver->Port() : static_cast<sim::SimCommandPort&>(*kb_.device);
        EXPECT_EQ(Asked(port), (std::vector<int>{0x05, 0x05}));
        // The link report the action did not wait for leaves the receiver's gate open.
        EXPECT_TRUE(kbCh_.LinkOnline() || !receiver);

        // Each command on its own: answered, however many follow.
        EXPECT_EQ(Read(kbCh_), cmd::kResultOk);
        EXPECT_EQ(Read(kbCh_), cmd::kResultOk);
        // The next action asks the device again.
        {
            CHidCommandChannel::Operation next;
            EXPECT_EQ(Read(kbCh_), cmd::kResultOk);
        }
        kbCh_.m_bOpened = 0;
        kbCh_.m_wiredHid.Close();
        kbCh_.m_receiverHid.Close();
        kb_.device->SetLatencyMs(0);
        kb_.receiver->Port().SetLatencyMs(0);
        kb_.device->WaitIdle();
        kb_.receiver->Port().WaitIdle();
    }
}

// The keyboard's slowness uses up the keyboard's time only: in the same action the mouse behind
// its receiver is asked and answers every command, and a light frame still goes to the keyboard.
TEST_F(ChannelActionTest, ASlowDeviceUsesUpOnlyItsOwnTimeAndTheLightFramesGoOn) {
    OpenSlowKeyboard(false);
    Open(msCh_, mouse_.receiver, true);
    ClearLogs();
    CHidCommandChannel::Operation action;
    EXPECT_EQ(Read(kbCh_), cmd::kResultOk);
    EXPECT_NE(Read(kbCh_), cmd::kResultOk);
    EXPECT_NE(Read(kbCh_), cmd::kResultOk);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Read(msCh_), cmd::kResultOk) << i;
    }
    EXPECT_EQ(Asked(*mouse_.device).size(), 4u);
    const std::vector<BYTE> frame(20, 0x33);
    EXPECT_EQ(kbCh_.SendLightFrame(frame.data(), static_cast<int>(frame.size())), cmd::kResultOk);
    int frames = 0;
    for (const sim::CommandBytes& r : kb_.device->Received()) {
        frames += r[3] == 0x12 ? 1 : 0;
    }
    EXPECT_EQ(frames, 1);
}

// While an action's own time is spent, a message box it shows runs a nested loop: what that loop
// runs (a timer's tick, say) is an action of its own and asks the device; the interrupted action
// still has nothing left afterwards. And the other way round: the time the nested loop's actions
// wait is not the interrupted action's, which afterwards still has its whole time.
TEST_F(ChannelActionTest, WhatANestedMessageLoopRunsIsAnActionOfItsOwn) {
    OpenSlowKeyboard(false);
    constexpr UINT kRun = WM_USER + 40;
    std::function<void()> nested;
    bool done = false;
    HWND h = msg::CreateWindowHandle([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == kRun) {
            nested();
            done = true;
        }
        return 0;
    });
    auto runNestedLoop = [&] {
        done = false;
        msg::PostMessage(h, kRun, 0, 0);
        ASSERT_TRUE(msg::RunModalLoop([&] { return done; }));
    };

    {
        CHidCommandChannel::Operation outer;
        EXPECT_EQ(Read(kbCh_), cmd::kResultOk);
        EXPECT_NE(Read(kbCh_), cmd::kResultOk);
        std::vector<int> inLoop;
        nested = [&] {
            EXPECT_EQ(msg::LoopDepth(), 1);
            {
                CHidCommandChannel::Operation own;
                inLoop.push_back(Read(kbCh_));
            }
            inLoop.push_back(Read(kbCh_));  // no action: its own time-out
        };
        runNestedLoop();
        EXPECT_EQ(inLoop, (std::vector<int>{cmd::kResultOk, cmd::kResultOk}));
        ClearLogs();
        EXPECT_NE(Read(kbCh_), cmd::kResultOk);
        EXPECT_TRUE(Asked(*kb_.device).empty()) << "the outer action has nothing left";
    }

    {
        CHidCommandChannel::Operation outer;
        // Two actions in the nested loop wait longer than one time-out together.
        nested = [&] {
            for (int i = 0; i < 2; ++i) {
                CHidCommandChannel::Operation own;
                EXPECT_EQ(Read(kbCh_), cmd::kResultOk) << i;
            }
        };
        runNestedLoop();
        EXPECT_EQ(Read(kbCh_), cmd::kResultOk) << "the outer action's time is still whole";
    }
    msg::DestroyWindowHandle(h);
}

}  // namespace
