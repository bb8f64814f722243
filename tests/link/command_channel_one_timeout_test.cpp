// What an exchange outside a user action waits for its reply, against the simulated keyboard on
// its cable and behind its receiver: the light-frame stream, the light control resumed, the
// receiver's link query and the power question (which has its own short time-out behind the
// receiver) each read for their reply within one time-out of their kind, both reads together. A
// reply that comes after that, though before a second time-out, is not taken: the exchange fails,
// the next of its kind goes at once and gets its own answer, and the late reply is passed over.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/CommandReport.h"
#include "link/HidCommandChannel.h"
#include "platform/hid/Hid.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"

namespace {

// The time-outs here: each kind's own, the receiver's commands longer than its power question.
constexpr DWORD kWiredMs = 400;
constexpr DWORD kReceiverMs = 800;
constexpr DWORD kReceiverShortMs = 400;

class OneTimeOutTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = sim::SimBus::Create();
        hid::SetBackend(bus_);
        kb_ = sim::MakeSimKeyboard(126);
        ASSERT_TRUE(bus_->Plug(kb_.wired));
        ASSERT_TRUE(bus_->Plug(kb_.receiver));
    }
    void TearDown() override {
        Close();
        bus_->UnplugAll();
        hid::SetBackend(nullptr);
    }
    void Open(bool receiver) {
        const std::string path =
            bus_->PathOf(receiver ? std::shared_ptr<sim::SimDevice>(kb_.receiver) : kb_.wired, 1,
                         sim::SimCommandHidDevice::kCommandCollection);
        ASSERT_FALSE(path.empty());
        CHidDevice& hid = receiver ? ch_.m_receiverHid : ch_.m_wiredHid;
        ASSERT_TRUE(
            hid.Open(std::wstring(path.begin(), path.end()).c_str(), TRUE, TRUE, TRUE, FALSE));
        ch_.m_bOpened = 1;
        ch_.SetLinkMode(receiver ? 2 : 1);
        CHidCommandChannel::Timeouts t;
        t.wired = kWiredMs;
        t.receiver = kReceiverMs;
        t.receiverShort = kReceiverShortMs;
        ch_.SetTimeouts(t);
        ASSERT_TRUE(ch_.QueryLinkStatus());
    }
    void Close() {
        ch_.m_bOpened = 0;
        ch_.m_wiredHid.Close();
        ch_.m_receiverHid.Close();
        kb_.device->ClearFaults();
        kb_.receiver->Port().ClearFaults();
        kb_.device->WaitIdle();
        kb_.receiver->Port().WaitIdle();
    }

    std::shared_ptr<sim::SimBus> bus_;
    sim::SimCommandPair kb_;
    CHidCommandChannel ch_;
};

TEST_F(OneTimeOutTest, AQuietExchangeOrAQuestionTakesNoReplyLaterThanOneTimeOutOfItsKind) {
    const std::vector<BYTE> frame(20, 0x5A);
    auto lightFrame = [&] {
        return ch_.SendLightFrame(frame.data(), static_cast<int>(frame.size()));
    };
    auto resume = [&] { return ch_.ResumeLightControl(); };
    auto powerQuestion = [&] {
        CHidCommandChannel::Operation operation;
        CHidCommandChannel::Background question;
        BYTE record[6] = {};
        return ch_.ReadPowerStatus(record, sizeof record, 0);
    };
    auto linkQuery = [&] { return ch_.QueryLinkStatus() ? cmd::kResultOk : cmd::kResultNoReply; };
    struct Row {
        const char* what;
        bool receiver;
        BYTE opcode;
        bool receiverAnswers;  // the receiver's own answer, not its keyboard's
        DWORD timeoutMs;       // of the exchange's kind
        std::function<int()> exchange;
    };
    const Row rows[] = {
        {"a light frame on the cable", false, cmd::kOpLightFrame, false, kWiredMs, lightFrame},
        {"the light control resumed on the cable", false, cmd::kOpResumeLightControl, false,
         kWiredMs, resume},
        {"the power question on the cable", false, cmd::kOpReadPowerStatus, false, kWiredMs,
         powerQuestion},
        {"the power question behind the receiver", true, cmd::kOpReadPowerStatus, false,
         kReceiverShortMs, powerQuestion},
        {"the receiver's link query", true, cmd::kOpLinkStatus, true, kReceiverMs, linkQuery},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Open(row.receiver);
        // The reply comes after one time-out of its kind and well before a second one would end.
        sim::SimCommandPort::FaultSpec late;
        late.fault = sim::SimCommandFault::LateReply;
        late.opcode = row.opcode;
        late.delayMs = static_cast<int>(row.timeoutMs * 17 / 10);
        sim::SimCommandPort& port = row.receiverAnswers
                                        ? kb_.receiver->Port()
                                        : static_cast<sim::SimCommandPort&>(*kb_.device);
        port.InjectFault(late);
        EXPECT_NE(row.exchange(), cmd::kResultOk) << "a reply after its time-out was waited for";
        // The next one goes at once and takes its own answer, with the late one still on its way
        // or passed over.
        EXPECT_EQ(row.exchange(), cmd::kResultOk);
        port.WaitIdle();
        EXPECT_EQ(row.exchange(), cmd::kResultOk);
        Close();
    }
}

}  // namespace
