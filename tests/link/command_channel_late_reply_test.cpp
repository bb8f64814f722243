// Replies that come after their exchange gave up, against the simulated keyboard behind its
// receiver: an exchange succeeds only with the answer to its own request, whether the keyboard
// puts the request's length and offset back in its replies or zeros there; a late reply is passed
// over by later requests of any opcode, also one that a periodic question left behind; a reply
// that never comes costs only the action whose request it was.
//
// Three keyboards: one that echoes and sends each reply after its own delay (a late reply is
// overtaken by the replies after it), one that echoes and answers in order (a late reply holds
// back the replies after it), and one that echoes nothing and answers in order. A keyboard that
// neither echoes nor answers in order leaves nothing to tell a late reply from the answer by.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/CommandReport.h"
#include "link/HidCommandChannel.h"
#include "platform/hid/Hid.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"
#include "tests/support/SlowDevice.h"

namespace {

using sim::SimCommandFault;

// The channel's time-outs here: a reply later than this comes after its exchange gave up.
constexpr DWORD kTimeOutMs = 400;

struct Keyboard {
    const char* name;
    bool echoes;
    bool inOrder;
};
const Keyboard kKeyboards[] = {
    {"echoes, each reply after its own delay", true, false},
    {"echoes, answers in order", true, true},
    {"echoes nothing, answers in order", false, true},
};

class LateReplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = sim::SimBus::Create();
        hid::SetBackend(bus_);
        kb_ = sim::MakeSimKeyboard(126);
        ASSERT_TRUE(bus_->Plug(kb_.receiver));
        // Every byte of settings and power says where it is.
        kb_.device->EditMemory([](sim::SimCommandMemory& m) {
            m.settings.resize(std::max<std::size_t>(m.settings.size(), 512));
            for (std::size_t i = 0; i < m.settings.size(); ++i) {
                m.settings[i] = static_cast<std::uint8_t>(i * 7 + 3);
            }
            for (std::size_t i = 0; i < m.power.size(); ++i) {
                m.power[i] = static_cast<std::uint8_t>(0x80 + i);
            }
        });
    }
    void TearDown() override {
        Close();
        bus_->UnplugAll();
        hid::SetBackend(nullptr);
    }

    // Opens the receiver's command collection afresh for a keyboard of the given kind and lets
    // the channel see one answer of each form, as a connect does.
    void Open(const Keyboard& k) {
        Close();
        kb_.device->SetEchoesRequest(k.echoes);
        Rx().SetRepliesInOrder(k.inOrder);
        const std::string path =
            bus_->PathOf(kb_.receiver, 1, sim::SimCommandHidDevice::kCommandCollection);
        ASSERT_FALSE(path.empty());
        ASSERT_TRUE(ch_.m_receiverHid.Open(std::wstring(path.begin(), path.end()).c_str(), TRUE,
                                           TRUE, TRUE, FALSE));
        ch_.m_bOpened = 1;
        ch_.SetLinkMode(2);
        CHidCommandChannel::Timeouts t;
        t.wired = t.receiver = t.receiverShort = kTimeOutMs;
        ch_.SetTimeouts(t);
        ASSERT_TRUE(ch_.QueryLinkStatus());
        DeviceInfoBlock info;
        ASSERT_EQ(ch_.ReadDeviceInfo(&info), cmd::kResultOk);
        Rx().ClearReceived();
    }
    // Closes the channel once every reply held back has come (into the open it was meant for).
    void Close() {
        kb_.device->ClearFaults();
        kb_.device->SetLatencyMs(0);
        kb_.device->WaitIdle();
        Rx().WaitIdle();
        ch_.m_bOpened = 0;
        ch_.m_receiverHid.Close();
    }
    sim::SimCommandPort& Rx() { return kb_.receiver->Port(); }
    std::vector<BYTE> Settings(int offset, int count) {
        const auto m = kb_.device->Memory();
        return {m.settings.begin() + offset, m.settings.begin() + offset + count};
    }
    std::vector<BYTE> Power(int offset, int count) {
        const auto m = kb_.device->Memory();
        return {m.power.begin() + offset, m.power.begin() + offset + count};
    }
    // One action reading count settings bytes at offset: the bytes on success, else empty.
    std::vector<BYTE> ReadSettings(int offset, int count) {
        CHidCommandChannel::Operation action;
        std::vector<BYTE> buf(static_cast<std::size_t>(count), 0xEE);
        return ch_.ReadConfig(buf.data(), count, offset) == cmd::kResultOk ? buf
                                                                           : std::vector<BYTE>{};
    }
    // The device's next reply comes delayMs late.
    void NextReplyLate(int delayMs, int opcode = sim::kAnyOpcode) {
        sim::SimCommandPort::FaultSpec late;
        late.fault = SimCommandFault::LateReply;
        late.opcode = opcode;
        late.delayMs = delayMs;
        kb_.device->InjectFault(late);
    }

    std::shared_ptr<sim::SimBus> bus_;
    sim::SimCommandPair kb_;
    CHidCommandChannel ch_;
};

// A settings read whose answer comes after the action gave up, then, a moment later, a read of
// 112 bytes elsewhere in five chunks: the second read gives the bytes at its own offset or
// fails; it never gives the first read's bytes, nor one chunk's reply for the next. So too when
// every reply is that late.
TEST_F(LateReplyTest, AReadAfterALateReplyGivesItsOwnBytesOrFails) {
    struct Row {
        int lateMs;
        int gapMs;
        bool everyReplyLate;
    };
    const Row rows[] = {{420, 0, false},  {420, 50, false}, {480, 25, false}, {550, 0, false},
                        {550, 50, false}, {420, 0, true},   {480, 25, true},  {550, 50, true}};
    for (const Keyboard& k : kKeyboards) {
        int succeeded = 0;
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(k.name) + ", late " + std::to_string(row.lateMs) +
                         " ms, gap " + std::to_string(row.gapMs) +
                         (row.everyReplyLate ? " ms, every reply" : " ms"));
            Open(k);
            if (row.everyReplyLate) {
                kb_.device->SetLatencyMs(row.lateMs);
            } else {
                NextReplyLate(row.lateMs);
            }
            // Normally a failure; on a machine slow to wake the reader up, the answer may be
            // there by the time it looks.
            const std::vector<BYTE> head = ReadSettings(0, 8);
            if (!head.empty()) {
                EXPECT_EQ(head, Settings(0, 8));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(row.gapMs));
            const std::vector<BYTE> body = ReadSettings(56, 112);
            if (!body.empty()) {
                EXPECT_EQ(body, Settings(56, 112));
                ++succeeded;
            }
            // Once the late replies are in, the channel answers as before.
            kb_.device->SetLatencyMs(0);
            kb_.device->WaitIdle();
            Rx().WaitIdle();
            EXPECT_EQ(ReadSettings(56, 112), Settings(56, 112));
            EXPECT_EQ(ReadSettings(0, 8), Settings(0, 8));
        }
        // With one reply late, the keyboard answers the second read at once.
        EXPECT_GE(succeeded, 5) << k.name;
    }
}

// The power question of a periodic poll is in flight when an action reads the power record at
// offset 20: the question gives way and its answer, coming 104-300 ms after it was asked, is
// passed over; the action gets the bytes at offset 20.
TEST_F(LateReplyTest, APowerQuestionThatGaveWayLeavesNoAnswerToTheAction) {
    for (const Keyboard& k : kKeyboards) {
        int gaveWay = 0;
        for (int lateMs : {104, 130, 160, 300}) {
            SCOPED_TRACE(std::string(k.name) + ", late " + std::to_string(lateMs) + " ms");
            Open(k);
            NextReplyLate(lateMs, cmd::kOpReadPowerStatus);
            std::atomic<bool> questionGaveWay{false};
            std::thread poll([&] {
                CHidCommandChannel::Operation operation;
                CHidCommandChannel::Background question;
                BYTE record[6] = {};
                ch_.ReadPowerStatus(record, sizeof record, 0);
                questionGaveWay = question.GaveWay();
            });
            // The question is out and its answer held back.
            while (kb_.device->RepliesHeld() == 0 && Rx().RepliesHeld() == 0) {
                std::this_thread::yield();
            }
            int result = 0;
            std::vector<BYTE> bytes(8, 0xEE);
            {
                CHidCommandChannel::Operation action;
                result = ch_.ReadPowerStatus(bytes.data(), 8, 20);
            }
            poll.join();
            // (A machine slow to start the action may let the question have its answer first.)
            gaveWay += questionGaveWay ? 1 : 0;
            EXPECT_EQ(result, cmd::kResultOk);
            if (result == cmd::kResultOk) {
                EXPECT_EQ(bytes, Power(20, 8));
            }
            kb_.device->WaitIdle();
            Rx().WaitIdle();
            BYTE record[6] = {};
            EXPECT_EQ(ch_.ReadPowerStatus(record, sizeof record, 0), cmd::kResultOk);
            EXPECT_EQ(std::vector<BYTE>(record, record + 6), Power(0, 6));
        }
        EXPECT_GT(gaveWay, 0) << "no question was in flight when the action came";
    }
}

// A reply lost for good fails its own action only: the actions after it, of the same opcode at
// the same or another offset and of other opcodes, succeed with their own answers. The first
// request of the lost one's opcode is preceded, once, by the first chunk of the information,
// whose answer shows that the lost reply will not come; nothing else is asked.
TEST_F(LateReplyTest, AReplyLostForGoodCostsOnlyItsOwnAction) {
    for (const Keyboard& k : kKeyboards) {
        SCOPED_TRACE(k.name);
        Open(k);
        kb_.device->InjectFault(SimCommandFault::NoReply);
        EXPECT_TRUE(ReadSettings(8, 8).empty());
        Rx().ClearReceived();
        EXPECT_EQ(ReadSettings(64, 8), Settings(64, 8));
        EXPECT_EQ(slowdev::Asked(Rx()),
                  (std::vector<int>{cmd::kOpReadDeviceInfo, cmd::kOpReadConfig}));
        Rx().ClearReceived();
        EXPECT_EQ(ReadSettings(8, 8), Settings(8, 8));
        EXPECT_EQ(ReadSettings(200, 40), Settings(200, 40));
        EXPECT_EQ(slowdev::Asked(Rx()), std::vector<int>(3, cmd::kOpReadConfig))
            << "nothing is owed any more";

        // A lost reply of another opcode.
        kb_.device->InjectFault(SimCommandFault::NoReply);
        {
            CHidCommandChannel::Operation action;
            BYTE record[6] = {};
            EXPECT_NE(ch_.ReadPowerStatus(record, sizeof record, 0), cmd::kResultOk);
        }
        EXPECT_EQ(ReadSettings(0, 8), Settings(0, 8));
        const std::vector<BYTE> written = {1, 2, 3, 4};
        {
            CHidCommandChannel::Operation action;
            EXPECT_EQ(ch_.WriteConfig(written.data(), 4, 300), cmd::kResultOk);
        }
        EXPECT_EQ(Settings(300, 4), written);
        std::vector<BYTE> power(6, 0xEE);
        {
            CHidCommandChannel::Operation action;
            EXPECT_EQ(ch_.ReadPowerStatus(power.data(), 6, 0), cmd::kResultOk);
        }
        EXPECT_EQ(power, Power(0, 6));
    }
}

// A write whose acknowledgement comes late is not acknowledged by the reply of the next write,
// which would tell the caller its data arrived when only the earlier one's had.
TEST_F(LateReplyTest, ALateAcknowledgementIsNotTakenForTheNextWrites) {
    for (const Keyboard& k : kKeyboards) {
        SCOPED_TRACE(k.name);
        Open(k);
        const std::vector<BYTE> first(8, 0x11);
        const std::vector<BYTE> second(8, 0x22);
        NextReplyLate(kTimeOutMs + 60, cmd::kOpWriteConfig);
        {
            CHidCommandChannel::Operation action;
            ch_.WriteConfig(first.data(), 8, 16);
        }
        // The next write is refused by the keyboard: only its own answer may say so.
        sim::SimCommandPort::FaultSpec refuse;
        refuse.fault = SimCommandFault::StatusError;
        refuse.opcode = cmd::kOpWriteConfig;
        kb_.device->InjectFault(refuse);
        int result = 0;
        {
            CHidCommandChannel::Operation action;
            result = ch_.WriteConfig(second.data(), 8, 16);
        }
        EXPECT_NE(result, cmd::kResultOk) << "the late acknowledgement answered the refused write";
    }
}

}  // namespace
