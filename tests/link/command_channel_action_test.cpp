// One user action on the command channel against simulated devices that answer each command just
// inside its time-out: the action waits on a device for one command time-out in all, wired and
// through the receiver; what is left fails at once without being sent; commands outside an action
// keep their own time-outs; a slow device does not use up another device's time; the light-frame
// stream is no part of an action; and a handler that a nested message loop runs is an action of
// its own, while the time it takes is not the interrupted action's.
// The channels read clocks that stand still but for the time the keyboard takes to answer
// (tests/support/ChannelClock.h): an action's time is what the program waited on its own clock,
// not how long this machine took. How long an action holds its thread on a device that answers
// late is measured in bench/bench_slow_device.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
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
#include "tests/support/ChannelClock.h"
#include "tests/support/SlowDevice.h"

namespace {

using slowdev::Asked;

// The channels' time-outs: long, so that a read the keyboard answers never times out however
// slowly this runs (the clocks stand still while the channel waits).
constexpr DWORD kTimeOutMs = 5000;
// How long the keyboard takes to answer each request, on its channel's clock: just inside one
// time-out, so that a second request of the same action has its answer due after the action's
// time ran out.
constexpr auto kAnswerTakes = std::chrono::milliseconds(kTimeOutMs * 4 / 5);
// An answer held back for longer than any test runs: it comes when the test lets it.
constexpr int kHeldMs = 10 * 60 * 1000;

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
        for (ChannelClock* clock : {&kbClock_, &msClock_}) {
            clock->Hold();
        }
        kbClock_.Drive(kbCh_);
        msClock_.Drive(msCh_);
    }
    void TearDown() override {
        kb_.device->SetRequestListener(nullptr);
        kb_.receiver->Port().SetRequestListener(nullptr);
        LetHeldAnswersCome();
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
        CHidCommandChannel::Timeouts t;
        t.wired = t.receiver = kTimeOutMs;
        t.receiverShort = kTimeOutMs / 2;
        ch.SetTimeouts(t);
    }
    // The keyboard, wired or behind its receiver, answering every command kAnswerTakes after it
    // came on the channel's clock: the receiver answers its link queries so too.
    void OpenSlowKeyboard(bool receiver) {
        Open(kbCh_, receiver ? std::shared_ptr<sim::SimDevice>(kb_.receiver) : kb_.wired, receiver);
        sim::SimCommandPort& port =
            receiver ? kb_.receiver->Port() : static_cast<sim::SimCommandPort&>(*kb_.device);
        port.SetRequestListener(
            [this](const std::uint8_t*, std::size_t) { kbClock_.Advance(kAnswerTakes); });
        ClearLogs();
    }
    // The keyboard's answer to the next request comes after the action that asks it has given
    // up (it is due after the action's time ran out): it is held back until LetHeldAnswersCome.
    void HoldNextAnswer() {
        sim::SimCommandPort::FaultSpec late;
        late.fault = sim::SimCommandFault::LateReply;
        late.delayMs = kHeldMs;
        kb_.device->InjectFault(late);
    }
    void LetHeldAnswersCome() {
        kb_.device->ClearFaults();
        kb_.device->ReleaseHeld();
        kb_.receiver->Port().ReleaseHeld();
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
    // The channels' clocks: they outlive the channels.
    ChannelClock kbClock_;
    ChannelClock msClock_;
    CHidCommandChannel kbCh_;
    CHidCommandChannel msCh_;
    int offset_ = 0;
};

// The keyboard answers each command within its time-out, so no command of it is ever taken as
// unanswered; yet one action on it asks it for one time-out in all: the command that was answered,
// then the one begun within the action's time (its answer there as the time ran out), and every
// command after fails at once unsent. Outside an action each command still waits its own time-out
// and gets its answer. (Once the action's time has run out, no wait goes on: how long the action
// holds its thread is measured in bench/bench_slow_device.cpp.)
TEST_F(ChannelActionTest, AnActionWaitsOnADeviceThatAnswersJustInTimeForOneTimeOutInAll) {
    for (const bool receiver : {false, true}) {
        SCOPED_TRACE(receiver ? "through the receiver" : "wired");
        OpenSlowKeyboard(receiver);
        std::vector<int> results;
        const ChannelClock::TimePoint began = kbClock_.Now();
        {
            CHidCommandChannel::Operation action;
            for (int i = 0; i < 5; ++i) {
                results.push_back(Read(kbCh_));
            }
            results.push_back(kbCh_.BeginTransaction());
            results.push_back(kbCh_.EndTransaction(1));
            if (receiver) {  // wired, the link needs no question
                results.push_back(kbCh_.QueryLinkStatus() ? cmd::kResultOk : cmd::kResultNoReply);
            }
        }
        // On the channel's clock: the two commands begun within the action's time, no more.
        EXPECT_EQ(kbClock_.Now() - began, 2 * kAnswerTakes);
        ASSERT_GE(results.size(), 2u);
        EXPECT_EQ(results[0], cmd::kResultOk) << "the first command was answered";
        EXPECT_EQ(results[1], cmd::kResultOk) << "the second was begun in time";
        for (std::size_t i = 2; i < results.size(); ++i) {
            EXPECT_NE(results[i], cmd::kResultOk) << i;
        }
        // Those two reached the device; nothing after them.
        const sim::SimCommandPort& port =
            receiver ? kb_.receiver->Port() : static_cast<sim::SimCommandPort&>(*kb_.device);
        EXPECT_EQ(Asked(port), (std::vector<int>{0x05, 0x05}));
        // The link report the action did not wait for leaves the receiver's gate open.
        EXPECT_TRUE(kbCh_.LinkOnline() || !receiver);
        LetHeldAnswersCome();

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
        kb_.device->SetRequestListener(nullptr);
        kb_.receiver->Port().SetRequestListener(nullptr);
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
    HoldNextAnswer();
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
        HoldNextAnswer();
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
