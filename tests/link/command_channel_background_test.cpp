// The periodic questions (Background) against a simulated keyboard behind its receiver whose link
// answers come late: a user action on the channel does not wait for a question in flight, which
// gives way and reports that it went unasked; the late answer it leaves behind is passed over by
// the action and leaves the receiver's gate open; the owner closing the interfaces (a Preempt)
// gets the channel without waiting for the answer; a question met by a Preempt is never sent; and
// a question nothing preempts gets its answer, late or not, as any exchange does.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "link/CommandReport.h"
#include "link/HidCommandChannel.h"
#include "platform/hid/Hid.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"
#include "tests/support/SlowDevice.h"

namespace {

using slowdev::Asked;

std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// The receiver's link answers come this late: far inside the channel's time-out, and far beyond
// what an action on a device that answers at once needs.
constexpr int kLinkLateMs = 3000;

// A link question asked as the entry's thread asks it.
struct Question {
    bool linked = false;
    bool gaveWay = false;
    std::atomic<bool> done{false};
};

class ChannelBackgroundTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = sim::SimBus::Create();
        hid::SetBackend(bus_);
        kb_ = sim::MakeSimKeyboard(126);
        ASSERT_TRUE(bus_->Plug(kb_.receiver));
        const std::string path =
            bus_->PathOf(kb_.receiver, 1, sim::SimCommandHidDevice::kCommandCollection);
        ASSERT_FALSE(path.empty());
        ASSERT_TRUE(ch_.m_receiverHid.Open(Wide(path).c_str(), TRUE, TRUE, TRUE, FALSE));
        ch_.m_bOpened = 1;
        ch_.SetLinkMode(2);
        ASSERT_TRUE(ch_.QueryLinkStatus());
        kb_.receiver->Port().ClearReceived();
    }
    void TearDown() override {
        if (asker_.joinable()) {
            asker_.join();
        }
        ch_.m_bOpened = 0;
        ch_.m_receiverHid.Close();
        kb_.device->WaitIdle();
        kb_.receiver->Port().WaitIdle();
        bus_->UnplugAll();
        hid::SetBackend(nullptr);
    }

    // The receiver's next link answers come kLinkLateMs late.
    void LateLinkAnswers(int count) {
        sim::SimCommandPort::FaultSpec late;
        late.fault = sim::SimCommandFault::LateReply;
        late.opcode = cmd::kOpLinkStatus;
        late.count = count;
        late.delayMs = kLinkLateMs;
        kb_.receiver->Port().InjectFault(late);
    }
    // Starts the question on a thread of its own and returns once the receiver has it.
    void AskInFlight(Question& q) {
        const std::size_t before = kb_.receiver->Port().ReceivedCount();
        asker_ = std::thread([this, &q] {
            CHidCommandChannel::Operation operation;
            CHidCommandChannel::Background background;
            q.linked = ch_.QueryLinkStatus();
            q.gaveWay = background.GaveWay();
            q.done = true;
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (kb_.receiver->Port().ReceivedCount() == before &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GT(kb_.receiver->Port().ReceivedCount(), before) << "the question was never sent";
        ASSERT_FALSE(q.done) << "the question did not wait for its late answer";
    }
    int Read() {
        BYTE buf[8] = {};
        return ch_.ReadConfig(buf, sizeof buf, 0);
    }

    std::shared_ptr<sim::SimBus> bus_;
    sim::SimCommandPair kb_;
    CHidCommandChannel ch_;
    std::thread asker_;
};

// The keyboard answers its commands later than the question's answer comes, so the action is
// still waiting when that answer lands: the action's command went out while the question's
// answer was still owed (it did not wait for it), took its own answer and left the gate open.
TEST_F(ChannelBackgroundTest, AnActionDoesNotWaitForAQuestionInFlightAndPassesOverItsLateAnswer) {
    LateLinkAnswers(1);
    kb_.device->SetLatencyMs(kLinkLateMs + 1000);
    Question q;
    AskInFlight(q);
    {
        CHidCommandChannel::Operation action;
        EXPECT_EQ(Read(), cmd::kResultOk);
    }
    EXPECT_GE(kb_.receiver->Port().RequestsWhileReplyOwed(), 1u)
        << "the action waited for the question's answer";
    asker_.join();
    EXPECT_TRUE(q.gaveWay);
    EXPECT_FALSE(q.linked);
    EXPECT_TRUE(ch_.LinkOnline()) << "the late link answer was taken as the device gone";
    kb_.device->SetLatencyMs(0);
    EXPECT_EQ(Read(), cmd::kResultOk);
    EXPECT_TRUE(ch_.QueryLinkStatus());
}

// Closing or reopening the interfaces takes the I/O lock behind a Preempt: a question in flight
// lets it go at once, long before its answer comes.
TEST_F(ChannelBackgroundTest, TheOwnerGetsTheChannelWithoutWaitingForTheAnswer) {
    LateLinkAnswers(1);
    Question q;
    AskInFlight(q);
    {
        CHidCommandChannel::Preempt preempt(&ch_);
        CSingleLock io(&ch_.m_ioLock);
        EXPECT_EQ(kb_.receiver->Port().RepliesHeld(), 1) << "the lock came with the answer";
    }
    asker_.join();
    EXPECT_TRUE(q.gaveWay);
}

// A question that meets a Preempt is not sent at all; one that nothing preempts waits for its
// late answer and takes it, and so does a question outside any Background scope.
TEST_F(ChannelBackgroundTest, AQuestionGivesWayOnlyToAPreempt) {
    {
        CHidCommandChannel::Preempt preempt(&ch_);
        CHidCommandChannel::Background background;
        EXPECT_FALSE(ch_.QueryLinkStatus());
        EXPECT_TRUE(background.GaveWay());
        EXPECT_TRUE(Asked(kb_.receiver->Port()).empty()) << "a question that gave way was sent";
    }
    LateLinkAnswers(1);
    {
        CHidCommandChannel::Background background;
        EXPECT_TRUE(ch_.QueryLinkStatus());
        EXPECT_FALSE(background.GaveWay());
    }
    EXPECT_EQ(Asked(kb_.receiver->Port()), std::vector<int>{cmd::kOpLinkStatus});
    // A question's scope nested in another reports to it.
    {
        CHidCommandChannel::Background outer;
        {
            CHidCommandChannel::Preempt preempt(&ch_);
            CHidCommandChannel::Background inner;
            EXPECT_EQ(Read(), cmd::kResultNoReply);
        }
        EXPECT_TRUE(outer.GaveWay());
    }
}

}  // namespace
